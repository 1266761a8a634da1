// The report of a merge: one line for each run the translator should look at, then the
// counts.
#pragma once

#include "carry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace detag::merge {

// The first words of a run, on one line: blanks, tabs and line ends shown as one blank,
// control bytes as "?", cut at a word's end within 60 bytes ("..." then follows).
// Empty when the run holds nothing but blanks and line ends.
std::string first_words(std::string_view run);

// "TEXTNAME:LINE: KIND: first words" for every run of the merged pair that holds more than
// blanks and did not simply keep its translation; KIND is new, changed, check or moved. A
// changed run that resembles an old one shows that run and its translation after it:
// " | was: ... | translated: ...". LINE counts line feeds from 1 in the merged text file.
// Each line goes to `line_out` as it is made, since the listing of a document that changed
// everywhere can be several times its size. Returns how many of the runs listed are new or
// changed: the runs to translate.
std::int64_t list_runs_to_look_at(const std::string& text_name, const Merged& merged,
                                  const std::function<void(const std::string&)>& line_out);

std::string summary(const MergeCounts& counts, std::int64_t to_translate);

} // namespace detag::merge
