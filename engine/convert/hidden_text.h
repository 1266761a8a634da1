// Where the pair's pieces of an HTML document hide text that a browser shows. The pair's
// scanner lets either quote character quote an off-character inside a piece, so a piece can
// run on past the '>' where a browser ends its tag or comment (an apostrophe in a comment,
// in a double-quoted value), taking the text after it out of the readable text.
#pragma once

#include "detag/engine.h"

#include <cstdint>
#include <string>
#include <string_view>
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

// Reads `document` as the pair's scanner and as a browser's tokenizer do, and gives each
// piece that holds text a browser shows (outside the tag or comment that begins the piece,
// in data or RCDATA, not only blanks), up to `most` of them.
HiddenText find_hidden_text(std::string_view document, std::size_t most);

// Reads the first `length` bytes of the source at `source_fd` again and, where its pieces hide
// text, warns once and notes each place, with detag-po as the way to translate such a page.
void warn_of_hidden_text(int source_fd, std::int64_t length, const std::string& source_name, EngineReports& reports);

} // namespace detag
