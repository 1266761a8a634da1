// What the rebuild reads in the translator's text for what will go wrong in the document:
// markup typed into the text, and line ends that an editor converted.
#pragma once

#include "detag/engine.h"
#include "pair_notes.h"
#include "pair_survey.h"

#include <cstdint>
#include <string>

namespace detag {

// Reads the text file of a rebuilt pair once more through its open descriptor (by ranges on
// several threads when it is large), with the markup that the first bytes of its pieces tell
// (`starts`). Warns, with a note per place, when the text holds the markup's opening
// characters, which a separation never leaves there; and when the text's line ends are CR LF
// while the pieces' are LF, or the other way round. Says nothing when the text file cannot
// be read again.
void check_typed_text(const ConvertNames& names, int text_fd, std::int64_t text_size, const PieceStarts& starts,
                      const CodeSurvey& code, EngineReports& reports);

} // namespace detag
