// Rules about text that every program on the engine shares: what a blank is, how UTF-8
// is read, how text is shortened for a message, and what a markup character typed into
// text means and how to write it instead.
#pragma once

#include "detag/markup.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace detag {

// Space, TAB, CR or LF. Inline: the readers of text ask it of every byte they trim or collapse.
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The character that begins at byte `at` of `s`: its code point, with its length in bytes
// in `length`. `length` is 0 where the bytes there are no UTF-8 character: a stray
// continuation byte, a sequence cut short, an overlong form, a surrogate or a code point
// beyond U+10FFFF.
char32_t decode_utf8(std::string_view s, std::size_t at, std::size_t& length);

// The offset of the first byte that is not part of a UTF-8 character, or npos.
std::size_t first_invalid_utf8(std::string_view bytes);

// Text as a message shows it: runs of blanks as one space (none at the edges), control
// bytes as '?', and beyond `most` bytes cut after the last whole word that fits (or, in one
// long word, after the last whole character) with "..." after it. Never cuts a character
// of several bytes.
std::string shown_text(std::string_view text, std::size_t most);

// Two texts as a message shows a change of one into the other ("changes A to B"), each in
// shown_text's form: whole when both fit in `most` bytes; else each from a few bytes before
// the first byte where they differ to a few bytes after the last, the bytes they share
// around it left out as "...", and a difference longer than `most` cut as shown_text cuts.
// Never cuts a character of several bytes.
struct ShownDifference {
    std::string from, to;
};
ShownDifference shown_difference(std::string_view from, std::string_view to, std::size_t most);

// Whether a piece that a translator typed reads as markup typed into text: an opener not
// followed by what opens a tag (HTML "< b", IPF ": note" or an '&' that makes no symbol).
// Custom markup has no such pieces: any opener there opens one.
bool is_typed_markup(std::string_view piece, const Markup& markup);

// What the markup character `byte` does where markup opens with `opener` ('<' for HTML,
// ':' for IPF, which '&' opens too; another byte for custom markup), and how to write it as
// text: "'<' starts a tag in HTML; write &lt; for a '<' meant as text".
std::string typed_markup_advice(int opener, unsigned char byte);

} // namespace detag
