#include "old_run_index.h"

#include "run_words.h"

#include <algorithm>
#include <functional>

namespace detag::merge {

namespace {

// How many places in the index one search visits, and how many of the runs it reaches it
// compares word for word: enough for any run that shares a rare word, bounded for one made
// of words that stand everywhere.
constexpr std::size_t postings_visited = 1024;
constexpr std::size_t candidates_compared = 16;

// The distinct words of a run, as the index holds them.
std::vector<std::uint32_t> distinct_words(const std::vector<std::uint64_t>& hashes)
{
    std::vector<std::uint32_t> words;
    words.reserve(hashes.size());
    for (std::uint64_t h : hashes) words.push_back(static_cast<std::uint32_t>(h ^ (h >> 32)));
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

std::size_t word_count(std::string_view run)
{
    std::size_t count = 0;
    bool blank = true;
    for (char c : run) {
        if (!is_blank(c) && blank) ++count;
        blank = is_blank(c);
    }
    return count;
}

} // namespace

OldRunIndex::OldRunIndex(const Version& old_version, const std::vector<std::uint32_t>& places)
    : old_(old_version), places_(places), taken_(places.size(), false), hits_(places.size(), 0)
{
    // Room for every word at once: growing by doubling could ask twice the memory.
    std::size_t words = 0;
    word_counts_.reserve(places_.size());
    for (std::uint32_t place : places_) {
        word_counts_.push_back(static_cast<std::uint32_t>(word_count(old_.elements.bytes(place))));
        words += word_counts_.back();
    }
    postings_.reserve(words);
    for (std::size_t r = 0; r < places_.size(); ++r)
        for (std::uint32_t word : distinct_words(word_hashes(old_.elements.bytes(places_[r]))))
            postings_.push_back({word, static_cast<std::uint32_t>(r)});
    std::sort(postings_.begin(), postings_.end());
}

std::uint32_t OldRunIndex::take_resembled(std::string_view run)
{
    const std::vector<std::uint64_t> hashes = word_hashes(run);
    // The run's words with their places in the index, rarest first.
    struct Range {
        std::vector<Posting>::const_iterator first, last;
    };
    std::vector<Range> ranges;
    for (std::uint32_t word : distinct_words(hashes)) {
        auto first = std::lower_bound(postings_.cbegin(), postings_.cend(), Posting{word, 0});
        auto last = std::lower_bound(first, postings_.cend(), Posting{word + 1, 0});
        if (word == UINT32_MAX) last = postings_.cend();
        if (first != last) ranges.push_back({first, last});
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.last - a.first < b.last - b.first; });
    // Whole words only, so that every run a word reaches counts it: a run of a rare word
    // then shares at least as many as any other run reached. A word that stands in more
    // runs than one search visits reaches runs by their order, not by their words: a run of
    // such words alone is left to the search near its place.
    std::size_t visited = 0;
    for (const Range& range : ranges) {
        const auto size = static_cast<std::size_t>(range.last - range.first);
        if (visited + size > postings_visited) break;
        for (auto p = range.first; p != range.last; ++p, ++visited) {
            if (taken_[p->run]) continue;
            if (hits_[p->run]++ == 0) touched_.push_back(p->run);
        }
    }
    // The runs that share the most distinct words, the rarer words' runs first among equals,
    // compared word for word.
    std::vector<std::uint64_t>& ranked = ranked_; // hits, then the order reached, in one number
    ranked.clear();
    for (std::size_t t = 0; t < touched_.size(); ++t) {
        // Most words of both stand in both only where neither run has three times the other's words.
        const std::uint32_t r = touched_[t];
        if (4 * std::min<std::size_t>(hashes.size(), word_counts_[r]) > hashes.size() + word_counts_[r])
            ranked.push_back((std::uint64_t{hits_[r]} << 32) | (UINT32_MAX - t));
    }
    const std::size_t compared = std::min(ranked.size(), candidates_compared);
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(compared), ranked.end(),
                      std::greater<>());
    std::uint32_t best = none;
    std::size_t best_shared = 0;
    for (std::size_t c = 0; c < compared; ++c) {
        const std::uint32_t r = touched_[UINT32_MAX - static_cast<std::uint32_t>(ranked[c])];
        const std::vector<std::uint64_t> old_words = word_hashes(old_.elements.bytes(places_[r]));
        if (!mostly_same_words(hashes, old_words)) continue;
        const std::size_t shared = shared_words(hashes, old_words);
        if (shared > best_shared) best = r, best_shared = shared;
    }
    for (std::uint32_t r : touched_) hits_[r] = 0;
    touched_.clear();
    if (best == none) return none;
    taken_[best] = true;
    return places_[best];
}

} // namespace detag::merge
