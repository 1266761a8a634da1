// What the rebuild reads in the translator's text for what will go wrong in the document:
// markup typed into the text, and line ends that an editor converted.
#pragma once

#include "detag/engine.h"
#include "pair_notes.h"
#include "pair_survey.h"

#include <cstdint>
#include <string>
#include <vector>

namespace detag {

// The opening characters of the markup that `opener` (PieceStarts::markup_opener) tells:
// none for -1, ':' and '&' for IPF.
std::vector<unsigned char> markup_openers(int opener);

// What a range of the text file holds: its line ends, and the places of the markup's
// openers (the first few of them). Read block by block, by the check itself or by the
// interleaving pass, which reads every byte of the text file anyway.
struct TextReading {
    struct Place {
        std::int64_t offset = 0; // in the file
        std::int64_t lfs = 0;    // before it, within the range
        unsigned char byte = 0;
    };
    std::int64_t lfs = 0, crlfs = 0; // a CR LF across the start of the range counts in it
    std::vector<Place> places;       // the first few
    std::int64_t typed = 0;          // places in all
    int first = -1, last = -1;       // the range's first and last bytes
    bool failed = false;

    // The next block of the range, which stands at `offset` of the file.
    void add(const unsigned char* begin, const unsigned char* end, std::int64_t offset,
             const std::vector<unsigned char>& openers);
    // This range followed by `next`.
    void then(const TextReading& next);
};

// Reads the text file of a rebuilt pair once more through its open descriptor (by ranges on
// several threads when it is large), with the markup that the first bytes of its pieces tell
// (`starts`). Warns, with a note per place, when the text holds the markup's opening
// characters, which a separation never leaves there; and when the text's line ends are CR LF
// while the pieces' are LF, or the other way round. Says nothing when the text file cannot
// be read again. When the interleaving pass already read the text for the same markup
// (`during_rebuild` read with the openers of `during_opener`), the file is not read again.
void check_typed_text(const ConvertNames& names, int text_fd, std::int64_t text_size, const PieceStarts& starts,
                      const CodeSurvey& code, EngineReports& reports, const TextReading* during_rebuild = nullptr,
                      int during_opener = -1);

} // namespace detag
