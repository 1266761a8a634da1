/*
 * Matches equal keys of two sequences by working through a stack of stretches, starting with both
 * sequences whole. A stretch first loses its equal ends; what is left is split at the longest
 * order-keeping chain of keys unique on both sides, and the gaps around those anchors go back on
 * the stack. A stretch without such keys goes to myers_diff. Matches are stored by new position in
 * one shared array, so the order in which stretches are handled does not matter.
 */
#include "anchored_diff.h"

#include <algorithm>

namespace detag::merge {

namespace {

struct Anchor {
    std::uint32_t old_at, new_at;
};

// The longest chain of anchors whose old positions rise with their new ones (patience
// sorting); `candidates` come in the order of their new positions.
std::vector<Anchor> longest_rising_chain(const std::vector<Anchor>& candidates)
{
    std::vector<std::size_t> pile_tops;                      // per pile length: the candidate ending it
    std::vector<std::size_t> before(candidates.size(), SIZE_MAX); // the chain's previous candidate
    for (std::size_t c = 0; c < candidates.size(); ++c) {
        // The tops' old positions rise from pile to pile, which lets a binary search find the
        // first one not below this candidate. With old positions 3, 1, 2 the tops go from {3} to
        // {1} to {1, 2}, and the chain is 1, 2.
        auto pile = std::lower_bound(pile_tops.begin(), pile_tops.end(), candidates[c].old_at,
                                     [&](std::size_t top, std::uint32_t old_at) { return candidates[top].old_at < old_at; });
        if (pile != pile_tops.begin()) before[c] = *(pile - 1);
        if (pile == pile_tops.end())
            pile_tops.push_back(c);
        else
            *pile = c;
    }
    std::vector<Anchor> chain;
    for (std::size_t c = pile_tops.empty() ? SIZE_MAX : pile_tops.back(); c != SIZE_MAX; c = before[c])
        chain.push_back(candidates[c]);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

class AnchoredDiff {
public:
    AnchoredDiff(std::span<const Key> old_keys, std::span<const Key> new_keys, std::size_t key_count)
        : old_(old_keys), new_(new_keys), old_count_(key_count, 0), new_count_(key_count, 0), old_place_(key_count, 0),
          matches_(new_keys.size(), no_match)
    {
    }

    Matches run()
    {
        std::vector<Stretch> stretches{{0, static_cast<std::int64_t>(old_.size()), 0, static_cast<std::int64_t>(new_.size())}};
        while (!stretches.empty()) {
            Stretch s = stretches.back();
            stretches.pop_back();
            trim(s);
            if (s.old_begin == s.old_end || s.new_begin == s.new_end) continue;
            // Uniqueness is judged afresh in each stretch, so a key repeated in the whole document
            // can still be an anchor here. The anchors themselves are left out of the new
            // stretches, so these shrink and the loop ends.
            std::vector<Anchor> anchors = longest_rising_chain(unique_in_both(s));
            if (anchors.empty()) {
                myers_diff(old_, new_, s, matches_);
                continue;
            }
            std::int64_t old_from = s.old_begin, new_from = s.new_begin;
            for (const Anchor& a : anchors) {
                matches_[a.new_at] = a.old_at;
                stretches.push_back({old_from, a.old_at, new_from, a.new_at});
                old_from = a.old_at + 1;
                new_from = a.new_at + 1;
            }
            stretches.push_back({old_from, s.old_end, new_from, s.new_end});
        }
        return std::move(matches_);
    }

private:
    Key old_key(std::int64_t i) const { return old_[static_cast<std::size_t>(i)]; }
    Key new_key(std::int64_t j) const { return new_[static_cast<std::size_t>(j)]; }

    void trim(Stretch& s)
    {
        // The second loop starts from what the first one left, so no element is matched twice: for
        // old A A and new A, the first old A is taken and nothing remains for the second loop.
        for (; s.old_begin < s.old_end && s.new_begin < s.new_end && old_key(s.old_begin) == new_key(s.new_begin);
             ++s.old_begin, ++s.new_begin)
            matches_[static_cast<std::size_t>(s.new_begin)] = static_cast<std::uint32_t>(s.old_begin);
        for (; s.old_begin < s.old_end && s.new_begin < s.new_end && old_key(s.old_end - 1) == new_key(s.new_end - 1);
             --s.old_end, --s.new_end)
            matches_[static_cast<std::size_t>(s.new_end - 1)] = static_cast<std::uint32_t>(s.old_end - 1);
    }

    // The elements whose key stands once in each side of the stretch, in new order.
    std::vector<Anchor> unique_in_both(const Stretch& s)
    {
        // Stopping at 2 keeps the byte from wrapping: 257 occurrences would otherwise count as 1
        // and look unique.
        auto count = [](std::uint8_t& n) { n = static_cast<std::uint8_t>(std::min(n + 1, 2)); };
        for (std::int64_t i = s.old_begin; i < s.old_end; ++i) {
            count(old_count_[old_key(i)]);
            old_place_[old_key(i)] = static_cast<std::uint32_t>(i);
        }
        for (std::int64_t j = s.new_begin; j < s.new_end; ++j) count(new_count_[new_key(j)]);
        std::vector<Anchor> unique;
        for (std::int64_t j = s.new_begin; j < s.new_end; ++j) {
            Key k = new_key(j);
            if (old_count_[k] == 1 && new_count_[k] == 1) unique.push_back({old_place_[k], static_cast<std::uint32_t>(j)});
        }
        // The next call relies on finding zeros. Clearing just the keys touched spares a small
        // stretch the cost of the whole table; old_place_ needs no reset, being read only for keys
        // counted in the same call.
        for (std::int64_t i = s.old_begin; i < s.old_end; ++i) old_count_[old_key(i)] = 0;
        for (std::int64_t j = s.new_begin; j < s.new_end; ++j) new_count_[new_key(j)] = 0;
        return unique;
    }

    std::span<const Key> old_, new_;
    std::vector<std::uint8_t> old_count_, new_count_; // per key, within one stretch: 0, 1 or 2 for more
    std::vector<std::uint32_t> old_place_;            // per key: where it last stood in the old stretch
    Matches matches_;
};

} // namespace

Matches anchored_diff(std::span<const Key> old_keys, std::span<const Key> new_keys, std::size_t key_count)
{
    return AnchoredDiff(old_keys, new_keys, key_count).run();
}

} // namespace detag::merge
