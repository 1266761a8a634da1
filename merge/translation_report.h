// The report of a merge: one line for each run left to translate, then the counts.
#pragma once

#include "alignment.h"
#include "carry.h"
#include "detag/elements.h"

#include <string>
#include <string_view>

namespace detag::merge {

// The first words of a run, on one line: blanks, tabs and line ends shown as one blank,
// control bytes as "?", cut at a word's end after about 60 bytes ("..." then follows).
// Empty when the run holds nothing but blanks and line ends.
std::string first_words(std::string_view run);

// "TEXTNAME:LINE: first words" for every run of `merged` that was not carried and holds
// more than blanks; LINE counts line feeds from 1 in the text file that `merged` makes.
std::string runs_to_translate(const std::string& text_name, const Elements& merged, const Alignment& alignment,
                              std::int64_t& listed);

std::string summary(const MergeCounts& counts, std::int64_t listed);

} // namespace detag::merge
