// The engine checks the processor for each vector level itself, with its own copy of the
// extensions that Highway compiles each level's kernels for (Highway's own check costs
// milliseconds per process). Highway's check is the judge: a Highway upgrade that asks
// more of a level must not leave the engine running kernels the processor lacks, nor
// leave out a level it has.
#include "detag/engine.h"
#include "scan_kernels.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <hwy/targets.h>

namespace {

TEST(VectorLevels, SameAsHighwaysOwnCheck)
{
    const std::int64_t supported = hwy::SupportedTargets();
    const struct {
        detag::VectorLevel level;
        std::int64_t target;
    } levels[] = {
        {detag::VectorLevel::avx512_vbmi2, HWY_AVX3_DL}, {detag::VectorLevel::avx512, HWY_AVX3},
        {detag::VectorLevel::avx2, HWY_AVX2},            {detag::VectorLevel::sse4, HWY_SSE4},
        {detag::VectorLevel::neon, HWY_NEON},
    };
    const std::vector<detag::VectorLevel>& machine = detag::machine_vector_levels();
    for (const auto& [level, target] : levels) {
        SCOPED_TRACE(detag::vector_level_name(level));
        const bool runs = std::ranges::find(machine, level) != machine.end();
        EXPECT_EQ(runs, detag::scan_kernels(level) != nullptr && (supported & target) != 0);
    }
    EXPECT_EQ(machine.back(), detag::VectorLevel::plain);
}

// Every processor that other processes leave idle gets a thread, up to eight; where fewer
// than two are idle, a large file takes one pass.
TEST(EngineSettings, ThreadsForTheProcessorsLeftIdle)
{
    const struct {
        unsigned usable, others, threads;
    } rows[] = {
        {8, 0, 8}, {8, 3, 5}, {8, 6, 2}, {8, 7, 1}, {8, 8, 1}, {8, 20, 1}, {16, 0, 8}, {16, 12, 4}, {1, 0, 1}, {2, 0, 2},
    };
    for (const auto& row : rows)
        EXPECT_EQ(detag::threads_for_machine(row.usable, row.others), row.threads) << row.usable << " " << row.others;
}

} // namespace
