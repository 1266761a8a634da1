#include "progress.h"


namespace detag {

namespace {

bool exceeds(std::int64_t k, std::int64_t total, std::int64_t w)
{
    return static_cast<double>(k) / static_cast<double>(total) * 100.0 > static_cast<double>(w);
}

} // namespace

std::int64_t Progress::threshold(std::int64_t total, std::int64_t w)
{
    // The test at k = total also rules out w = 100, since 100 > 100 is false: 99 is the last
    // percentage reported. For total 200 and w 50 the guess is 100, exactly 50 %, so k moves up to
    // 101.
    if (total <= 0 || !exceeds(total, total, w)) return INT64_MAX;
    // A close guess, then the exact step under the floating-point rule.
    auto k = static_cast<std::int64_t>(static_cast<double>(w) * static_cast<double>(total) / 100.0);
    if (k < 1) k = 1;
    while (k > 1 && exceeds(k - 1, total, w)) --k;
    while (!exceeds(k, total, w)) ++k;
    return k;
}

Progress::Progress(std::int64_t total, EngineReports& reports)
    : total_(total), reports_(reports), due_(threshold(total, 0))
{
}

void Progress::report()
{
    reports_.progress(wait2_);
    ++wait2_;
    // Computed after the count goes up, so it belongs to the next percentage.
    due_ = threshold(total_, wait2_);
}

} // namespace detag
