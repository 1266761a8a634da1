// Where the pair's pieces of an HTML document hide text that a browser shows. The pair's
// scanner lets either quote character quote an off-character inside a piece, so a piece can
// run on past the '>' where a browser ends its tag or comment (an apostrophe in a comment,
// in a double-quoted value), taking the text after it out of the readable text.
#pragma once

#include "detag/engine.h"
#include "scan_facts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace detag {

struct HiddenPlace {
    std::int64_t piece_line = 0;   // where the piece begins (lines counted in LF from 1)
    std::int64_t browser_line = 0; // where a browser ends that tag or comment (its '>')
    std::int64_t end_line = 0;     // where the piece ends (its last byte)
    const char* kind = "tag";      // what a browser reads there: "tag", "comment", "DOCTYPE"
    std::string words;             // the first words of the text hidden, as a reader sees them
};

struct HiddenText {
    std::vector<HiddenPlace> places; // the first `most` places, in document order
    std::int64_t count = 0;          // all the places
};

struct HiddenTextReading {
    HiddenText hidden;
    bool read = true;    // false: the source could not be read again to its end
    std::string failure; // then why: the system's reason, or that it became shorter
};

// The buffers' size a run reads the source with (the tests take smaller ones).
inline constexpr std::size_t hidden_text_buffer_bytes = 128 * 1024;

// Reads the first `length` bytes of the source at `source_fd` as the pair's scanner and as a
// browser's tokenizer do, and gives each piece that holds text a browser shows (outside the
// tag or comment that begins the piece, in data or RCDATA, not only blanks), up to `most` of
// them. The source is read through buffers of `buffer_bytes` (at least 128): the pieces,
// and a browser's reading from the start of the page only once a piece's first tag or
// comment ends before the piece; that buffer grows to hold a tag, comment or script longer
// than half of it, or as long a word of text that a named place hides, which is read whole.
HiddenTextReading find_hidden_text(int source_fd, std::int64_t length, std::size_t most,
                                   std::size_t buffer_bytes = hidden_text_buffer_bytes);
// The same from the scan's list of the pieces that pass a quoted '>' (null, or a list that
// overflowed: every piece is read): only those pieces are read, each where it begins.
HiddenTextReading find_hidden_text(int source_fd, std::int64_t length, std::size_t most, std::size_t buffer_bytes,
                                   const FlaggedPieces* flagged);

// Reads the first `length` bytes of the source at `source_fd` again, around the pieces that
// the scan flagged, and, where they hide text, warns once and notes each place, with
// detag-po as the way to translate such a page.
void warn_of_hidden_text(int source_fd, std::int64_t length, const FlaggedPieces& flagged, const std::string& source_name,
                         EngineReports& reports);

} // namespace detag
