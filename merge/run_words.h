// How the merge reads the words of a run: blanks (space, tab, CR, LF) part words, and a
// stretch of blanks counts as one space.
#pragma once

#include "detag/text.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace detag::merge {

bool has_words(std::string_view run);

// Equal once every stretch of blanks is read as one space, and its hash.
bool same_but_spacing(std::string_view a, std::string_view b);
std::uint64_t hash_but_spacing(std::string_view run);

// The run's words as sorted hashes, for comparing which words two runs share.
std::vector<std::uint64_t> word_hashes(std::string_view run);

// How many words two runs share (each word counted as often as it stands in both).
std::size_t shared_words(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b);

// Most words of the two runs stand in both: the shared words, counted in each run, are more
// than half of the words of the two together.
bool mostly_same_words(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b);

} // namespace detag::merge
