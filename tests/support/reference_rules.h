// The separation and the rebuild read one byte at a time, straight from the rules, with no
// blocks, vectors, chunks or threads: what the engine must give on every path. Shared by
// the reference test of the default run and the fuzz targets.
#pragma once

#include "detag/markup.h"

#include <optional>
#include <string>

namespace reference {

struct Separated {
    std::string text;   // the text file, or the plain-text file
    std::string code;   // the code file; empty in plain-text mode
    int state = 0;      // where the document ends: 0 text, 1 code, 2 quoted
    bool warns = false; // reading the pair back would not give the document
};

// Separates `doc` starting in `start_state`: the first matching test decides for each byte.
// The pair does not rebuild the document when its text holds a 0x01 byte, when a CR enters
// a piece without its twin in the text, or when a completed piece follows a text CR while
// pieces may hold CRs (some piece holds one, or the document ends in a piece).
Separated separate(const std::string& doc, const detag::Markup& markup, bool pair, int start_state = 0);

// Rebuilds the document from a pair, or nothing when the pair does not come out even.
// When the code file holds one CR per marker and ends with one, every CR ends a piece.
// Otherwise pieces may hold CRs: the k CRs standing in the text right before a marker belong
// to its piece, which runs to its (k+1)-th CR, and code left at the end is a cut-off piece
// whose CRs are the last ones of the text. A pair whose completed pieces begin with other
// bytes than one, or than IPF's ':' and '&', is refused: no separation makes it.
std::optional<std::string> rebuild(const std::string& text, const std::string& code);

} // namespace reference
