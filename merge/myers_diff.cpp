#include "myers_diff.h"

#include <algorithm>
#include <cmath>

namespace detag::merge {

namespace {

// Below this many steps the script is always found exactly.
constexpr std::int64_t least_cost_limit = 256;

// The furthest position that one search has reached on each diagonal it touched: a window
// around those diagonals that widens with the search, so that its memory follows the cost of
// the search, not the length of the stretch.
class Diagonals {
public:
    // A new search from `middle`.
    void start(std::int64_t middle)
    {
        first_ = middle - first_reach;
        values_.assign(2 * first_reach + 1, 0);
    }
    // Room for the diagonals from `low` to `high`, keeping what is held.
    void cover(std::int64_t low, std::int64_t high)
    {
        const auto size = static_cast<std::int64_t>(values_.size());
        if (low >= first_ && high < first_ + size) return;
        const std::int64_t first = std::min(low, first_) - size, last = std::max(high, first_ + size - 1) + size;
        std::vector<std::int64_t> wider(static_cast<std::size_t>(last - first + 1), 0);
        std::copy(values_.begin(), values_.end(), wider.begin() + (first_ - first));
        values_.swap(wider);
        first_ = first;
    }
    std::int64_t& operator[](std::int64_t diagonal) { return values_[static_cast<std::size_t>(diagonal - first_)]; }

private:
    static constexpr std::int64_t first_reach = 64;
    std::vector<std::int64_t> values_;
    std::int64_t first_ = 0; // the diagonal of values_[0]
};

class Myers {
public:
    Myers(std::span<const Key> a, std::span<const Key> b, Stretch whole, Matches& matches)
        : a_(a), b_(b), matches_(matches)
    {
        const auto size = static_cast<double>(whole.old_end - whole.old_begin + whole.new_end - whole.new_begin);
        cost_limit_ = std::max(least_cost_limit, static_cast<std::int64_t>(std::sqrt(size)));
    }

    void run(Stretch whole)
    {
        std::vector<Task> tasks{{whole, false}};
        while (!tasks.empty()) {
            Task t = tasks.back();
            tasks.pop_back();
            Stretch s = t.stretch;
            trim(s);
            if (s.old_begin == s.old_end || s.new_begin == s.new_end) continue;
            Split at = split(s, t.need_least);
            const bool at_start = at.old_at == s.old_begin && at.new_at == s.new_begin;
            const bool at_end = at.old_at == s.old_end && at.new_at == s.new_end;
            if (at_start || at_end) continue; // no way forward: leave the rest unmatched
            tasks.push_back({{at.old_at, s.old_end, at.new_at, s.new_end}, at.least_after});
            tasks.push_back({{s.old_begin, at.old_at, s.new_begin, at.new_at}, at.least_before});
        }
    }

private:
    struct Task {
        Stretch stretch;
        bool need_least; // find the shortest script here, however long it takes
    };
    struct Split {
        std::int64_t old_at, new_at;
        bool least_before, least_after;
    };

    bool same(std::int64_t i, std::int64_t j) const
    {
        return a_[static_cast<std::size_t>(i)] == b_[static_cast<std::size_t>(j)];
    }
    void match(std::int64_t i, std::int64_t j) { matches_[static_cast<std::size_t>(j)] = static_cast<std::uint32_t>(i); }
    // Diagonals are told apart by (old position - new position).
    std::int64_t& fwd(std::int64_t diagonal) { return forward_[diagonal]; }
    std::int64_t& bwd(std::int64_t diagonal) { return backward_[diagonal]; }

    // Matches the equal elements at both ends of the stretch and leaves what lies between.
    void trim(Stretch& s)
    {
        for (; s.old_begin < s.old_end && s.new_begin < s.new_end && same(s.old_begin, s.new_begin); ++s.old_begin, ++s.new_begin)
            match(s.old_begin, s.new_begin);
        for (; s.old_begin < s.old_end && s.new_begin < s.new_end && same(s.old_end - 1, s.new_end - 1); --s.old_end, --s.new_end)
            match(s.old_end - 1, s.new_end - 1);
    }

    // Where the forward and the backward search meet (the middle of a shortest script), or,
    // past the cost limit, the point that got furthest. A stretch that reaches here holds
    // at least one element on each side and starts and ends with a difference.
    Split split(const Stretch& s, bool need_least)
    {
        const std::int64_t lowest = s.old_begin - s.new_end, highest = s.old_end - s.new_begin;
        const std::int64_t forward_mid = s.old_begin - s.new_begin, backward_mid = s.old_end - s.new_end;
        const bool odd = ((forward_mid - backward_mid) & 1) != 0;
        std::int64_t fmin = forward_mid, fmax = forward_mid, bmin = backward_mid, bmax = backward_mid;
        forward_.start(forward_mid);
        backward_.start(backward_mid);
        fwd(forward_mid) = s.old_begin;
        bwd(backward_mid) = s.old_end;
        constexpr std::int64_t none_forward = -1;
        constexpr std::int64_t none_backward = INT64_MAX;
        for (std::int64_t cost = 1;; ++cost) {
            // The diagonals in reach widen by one on each side, but not past the stretch,
            // with a bound beyond the ones searched.
            widen(forward_, fmin, fmax, lowest, highest, none_forward);
            for (std::int64_t d = fmax; d >= fmin; d -= 2) {
                std::int64_t i = fwd(d - 1) >= fwd(d + 1) ? fwd(d - 1) + 1 : fwd(d + 1);
                std::int64_t j = i - d;
                while (i < s.old_end && j < s.new_end && same(i, j)) ++i, ++j;
                fwd(d) = i;
                if (odd && bmin <= d && d <= bmax && bwd(d) <= i) return {i, j, true, true};
            }
            widen(backward_, bmin, bmax, lowest, highest, none_backward);
            for (std::int64_t d = bmax; d >= bmin; d -= 2) {
                std::int64_t i = bwd(d - 1) < bwd(d + 1) ? bwd(d - 1) : bwd(d + 1) - 1;
                std::int64_t j = i - d;
                while (i > s.old_begin && j > s.new_begin && same(i - 1, j - 1)) --i, --j;
                bwd(d) = i;
                if (!odd && fmin <= d && d <= fmax && i <= fwd(d)) return {i, j, true, true};
            }
            if (!need_least && cost >= cost_limit_) return furthest(s, fmin, fmax, bmin, bmax);
        }
    }

    static void widen(Diagonals& diagonals, std::int64_t& min, std::int64_t& max, std::int64_t lowest,
                      std::int64_t highest, std::int64_t none)
    {
        const bool lower = min > lowest, higher = max < highest;
        min += lower ? -1 : 1;
        max += higher ? 1 : -1;
        diagonals.cover(min - 1, max + 1);
        if (lower) diagonals[min - 1] = none;
        if (higher) diagonals[max + 1] = none;
    }

    Split furthest(const Stretch& s, std::int64_t fmin, std::int64_t fmax, std::int64_t bmin, std::int64_t bmax)
    {
        std::int64_t forward_best = -1, forward_i = 0;
        for (std::int64_t d = fmax; d >= fmin; d -= 2) {
            std::int64_t i = std::min(fwd(d), s.old_end), j = i - d;
            if (j > s.new_end) i = s.new_end + d, j = s.new_end;
            if (i + j > forward_best) forward_best = i + j, forward_i = i;
        }
        std::int64_t backward_best = INT64_MAX, backward_i = 0;
        for (std::int64_t d = bmax; d >= bmin; d -= 2) {
            std::int64_t i = std::max(s.old_begin, bwd(d)), j = i - d;
            if (j < s.new_begin) i = s.new_begin + d, j = s.new_begin;
            if (i + j < backward_best) backward_best = i + j, backward_i = i;
        }
        if ((s.old_end + s.new_end) - backward_best < forward_best - (s.old_begin + s.new_begin))
            return {forward_i, forward_best - forward_i, true, false};
        return {backward_i, backward_best - backward_i, false, true};
    }

    std::span<const Key> a_, b_;
    Matches& matches_;
    Diagonals forward_, backward_;
    std::int64_t cost_limit_ = least_cost_limit;
};

} // namespace

void myers_diff(std::span<const Key> old_keys, std::span<const Key> new_keys, Stretch stretch, Matches& matches)
{
    if (stretch.old_begin == stretch.old_end || stretch.new_begin == stretch.new_end) return;
    Myers(old_keys, new_keys, stretch, matches).run(stretch);
}

} // namespace detag::merge
