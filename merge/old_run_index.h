// The words of the old runs that nothing took, indexed, so that a new run left to translate
// finds an old run it resembles wherever that run stood, without comparing every pair.
#pragma once

#include "version.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace detag::merge {

class OldRunIndex {
public:
    // Indexes the old runs at `places` (each an element of `old_version` that holds words).
    OldRunIndex(const Version& old_version, const std::vector<std::uint32_t>& places);

    // The old run that most of `run`'s words stand in (as mostly_same_words reads it) and
    // that no earlier call returned, sharing the most words with it; nothing when there is
    // none. Its words are looked up rarest first, and only so many of their places in the
    // index are visited, so that a run of common words costs no more than a rare one.
    std::uint32_t take_resembled(std::string_view run);

    static constexpr std::uint32_t none = UINT32_MAX;

private:
    struct Posting {
        std::uint32_t word; // the word's hash, cut to 32 bits: a collision only adds a candidate
        std::uint32_t run;  // in places_
        bool operator<(const Posting& other) const { return word < other.word || (word == other.word && run < other.run); }
    };

    const Version& old_;
    std::vector<std::uint32_t> places_;
    std::vector<Posting> postings_; // sorted; each word once per run
    std::vector<std::uint32_t> word_counts_; // per run
    std::vector<bool> taken_;
    std::vector<std::uint32_t> hits_;    // per run, for the call being answered
    std::vector<std::uint32_t> touched_; // the runs hits_ counts
    std::vector<std::uint64_t> ranked_;  // the runs touched, best first
};

} // namespace detag::merge
