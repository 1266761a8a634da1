// The ASCII classes that steer the HTML tokenizer; every other byte is a character like any.
#pragma once

#include <string>
#include <string_view>

namespace detag::html {

inline bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_ascii_alphanumeric(char c) { return is_ascii_alpha(c) || (c >= '0' && c <= '9'); }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
// Tab, LF, FF and space; and CR, which the input stream reads as LF.
inline bool is_tag_space(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r'; }

// Whether `text` holds `word` at `at`, ASCII letters in any case.
inline bool holds_ignoring_case(std::string_view text, std::size_t at, std::string_view word)
{
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (ascii_lower(text[at + i]) != word[i]) return false;
    }
    return true;
}

// A tag or attribute name as the tokenizer gives it: ASCII letters lower-cased, a NUL as U+FFFD.
inline void assign_lower_name(std::string& out, std::string_view raw)
{
    out.clear();
    for (char c : raw) {
        if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else {
            out += ascii_lower(c);
        }
    }
}

} // namespace detag::html
