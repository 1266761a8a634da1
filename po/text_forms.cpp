#include "text_forms.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

namespace detag::po {

void append_collapsed(std::string& out, std::string_view bytes)
{
    // Written in place: the collapsed bytes are never more than the bytes, and an append
    // for each word cost more than the word. Each run of other bytes is copied whole.
    const std::size_t start = out.size();
    out.resize(start + bytes.size());
    char* to = out.data() + start;
    const char* end = bytes.data() + bytes.size();
    for (const char* at = bytes.data(); at < end;) {
        const char* run = at;
        // Eight bytes at a time while none is below '!' (no blank among them).
        for (std::uint64_t word; end - at >= 8; at += 8) {
            std::memcpy(&word, at, 8);
            if (((word - 0x2121212121212121u) & ~word & 0x8080808080808080u) != 0) break;
        }
        while (at < end && !is_blank(*at)) ++at;
        std::memcpy(to, run, static_cast<std::size_t>(at - run));
        to += at - run;
        if (at == end) break;
        *to++ = ' ';
        while (at < end && is_blank(*at)) ++at;
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
}

void append_verbatim(std::string& out, std::string_view bytes)
{
    for (char c : bytes)
        if (c != '\r') out += c;
}

std::string collapsed(std::string_view bytes)
{
    std::string out;
    append_collapsed(out, bytes);
    return out;
}

bool is_collapsed(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (is_blank(bytes[i]) && (bytes[i] != ' ' || (i + 1 < bytes.size() && is_blank(bytes[i + 1])))) return false;
    return true;
}

namespace {

bool is_letter(char32_t cp)
{
    if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    if (cp < 0xC0) return cp == 0xAA || cp == 0xB5 || cp == 0xBA;
    if (cp == 0xD7 || cp == 0xF7) return false;
    // General punctuation, symbols, arrows, mathematical and technical signs, box drawing,
    // dingbats; CJK punctuation; private use; specials.
    if (cp >= 0x2000 && cp <= 0x2BFF) return false;
    if (cp >= 0x3000 && cp <= 0x303F) return false;
    if (cp >= 0xE000 && cp <= 0xF8FF) return false;
    if (cp >= 0xFE00 && cp <= 0xFE0F) return false;
    if (cp >= 0xFFF0 && cp <= 0xFFFF) return false;
    if (cp >= 0x1F000 && cp <= 0x1FAFF) return false; // emoji and other pictographs
    return true;
}

} // namespace

bool has_letter(std::string_view s, bool html)
{
    for (std::size_t at = 0; at < s.size();) {
        if (html && s[at] == '&') {
            std::size_t end = at + 1;
            // Takes at most 31 characters as the name, so a stray '&' cannot send the scan far.
            // "&nbsp;" is stepped over whole; in "AT&T" no ';' follows and the '&' is judged like
            // other text.
            while (end < s.size() && end - at < 32 && (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '#'))
                ++end;
            if (end < s.size() && s[end] == ';' && end > at + 1) {
                at = end + 1;
                continue;
            }
        }
        std::size_t length;
        char32_t cp = decode_utf8(s, at, length);
        // A length of 0 would leave `at` where it is and the loop without an end.
        if (length == 0) length = 1;
        if (is_letter(cp)) return true;
        at += length;
    }
    return false;
}

bool has_foreign_control(std::string_view bytes)
{
    auto foreign = [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return (c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F;
    };
    // Eight bytes at a time, looked at one by one only where one of them is below a space or
    // DEL (a line end or a TAB, mostly): the tests of a byte below a value and of a byte of a
    // value that a word's bits give at once (they may also flag a byte beside such a one).
    constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
        const std::uint64_t as_del = word ^ (ones * 0x7F);
        const std::uint64_t del = (as_del - ones) & ~as_del & highs;
        if ((below_space | del) != 0 && std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                    bytes.begin() + static_cast<std::ptrdiff_t>(at + 8), foreign))
            return true;
    }
    return std::any_of(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), foreign);
}

namespace {

bool is_ascii_byte(char c) { return static_cast<unsigned char>(c) < 0x80; }

// Whether the eight bytes at `at` are ASCII.
bool is_ascii_word(const char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & 0x8080808080808080u) == 0;
}

// Where the ASCII from `at` ends: the first byte of 0x80 or more, or the end.
std::size_t end_of_ascii(std::string_view bytes, std::size_t at)
{
    while (at + 8 <= bytes.size() && is_ascii_word(bytes.data() + at)) at += 8;
    while (at < bytes.size() && is_ascii_byte(bytes[at])) ++at;
    return at;
}

} // namespace

bool is_ascii(std::string_view bytes) { return end_of_ascii(bytes, 0) == bytes.size(); }

std::size_t first_invalid_utf8_in_bulk(std::string_view bytes)
{
    for (std::size_t at = end_of_ascii(bytes, 0); at < bytes.size();) {
        // The bytes beyond ASCII up to the next ASCII byte, which no character's bytes hold:
        // a character cut off there is told at its first byte, as in the whole.
        std::size_t end = at;
        while (end < bytes.size() && !is_ascii_byte(bytes[end])) ++end;
        const std::size_t bad = first_invalid_utf8(bytes.substr(at, end - at));
        if (bad != std::string_view::npos) return at + bad;
        at = end_of_ascii(bytes, end);
    }
    return std::string_view::npos;
}

std::size_t line_of(std::string_view document, std::size_t offset)
{
    return 1 + static_cast<std::size_t>(std::count(document.begin(), document.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

} // namespace detag::po
