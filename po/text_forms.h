// The forms text takes in an entry, and the tests that decide whether text is offered.
#pragma once

#include "detag/text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace detag::po {

// Appends `bytes` with every run of blanks as one space.
void append_collapsed(std::string& out, std::string_view bytes);
// Appends `bytes` as they stand, without CRs (a line end is "\n" in an entry).
void append_verbatim(std::string& out, std::string_view bytes);
std::string collapsed(std::string_view bytes);
// Whether collapsed(bytes) is `bytes`: no blank but single spaces.
bool is_collapsed(std::string_view bytes);

// Whether the text holds a letter: an ASCII letter or a character of a script beyond
// ASCII (punctuation, symbols and spaces of Unicode do not count). In HTML text a
// character reference (&nbsp;) is no letter.
bool has_letter(std::string_view utf8, bool html);
// Whether the bytes hold a control byte that is not TAB, CR or LF (NUL and 0x01 among them).
bool has_foreign_control(std::string_view bytes);

// Whether every byte is ASCII: such bytes read the same in every charset a document may be in.
bool is_ascii(std::string_view bytes);
// first_invalid_utf8, with the runs of ASCII (most of a page's or a PO file's bytes) passed
// over eight bytes at a time: the same offset, or npos.
std::size_t first_invalid_utf8_in_bulk(std::string_view bytes);

// The line (from 1) and the bytes around an offset, for a message.
std::size_t line_of(std::string_view document, std::size_t offset);

} // namespace detag::po
