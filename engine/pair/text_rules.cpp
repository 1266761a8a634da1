#include "detag/text.h"

#include <algorithm>

namespace detag {

// Needs at < s.size(). Test `length`, not the result, for failure: a NUL byte also returns 0, but
// with length 1.
char32_t decode_utf8(std::string_view s, std::size_t at, std::size_t& length)
{
    const auto b0 = static_cast<unsigned char>(s[at]);
    length = 0;
    std::size_t n;
    char32_t cp;
    if (b0 < 0x80) {
        length = 1;
        return b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        // C0 and C1 are left out because they could only begin overlong forms.
        n = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (at + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[at + i]);
        if ((b & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are not UTF-8.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    length = n;
    return cp;
}

std::size_t first_invalid_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) { // ASCII in bulk: most text is
            ++at;
            continue;
        }
        std::size_t length;
        decode_utf8(bytes, at, length);
        if (length == 0) return at;
        at += length;
    }
    return std::string_view::npos;
}

namespace {

// Text as a message writes it: runs of blanks as one space (none at the edges), control bytes
// as '?'. Stops once more than `enough` bytes are written.
std::string message_form(std::string_view text, std::size_t enough)
{
    std::string shown;
    bool blank = false;
    for (char c : text) {
        if (is_blank(c)) {
            blank = !shown.empty();
            continue;
        }
        if (blank) shown += ' ';
        blank = false;
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
        if (shown.size() > enough) break;
    }
    return shown;
}

// The length of the character that begins at byte `at`: a byte that begins no UTF-8
// character is one of its own.
std::size_t character_length(std::string_view s, std::size_t at)
{
    std::size_t length;
    decode_utf8(s, at, length);
    return length == 0 ? 1 : length;
}

// From the character that begins at `at`: the end of the last whole character that ends at
// or before `limit`.
std::size_t whole_characters_to(std::string_view s, std::size_t at, std::size_t limit)
{
    while (at < s.size()) {
        const std::size_t next = at + character_length(s, at);
        if (next > limit) break;
        at = next;
    }
    return at;
}

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes shown on each side of a difference.
constexpr std::size_t difference_context = 16;

// `s` (in message form) around its bytes from `begin` to `end`, both at character starts:
// a few bytes of context on each side, "..." for what is left out.
std::string around(const std::string& s, std::size_t begin, std::size_t end, std::size_t most)
{
    std::size_t start = 0;
    while (start + difference_context < begin) start += character_length(s, start);
    std::string shown = start > 0 ? "..." : "";
    if (end - begin > most) {
        const std::size_t cut = whole_characters_to(s, begin, begin + most);
        return shown + s.substr(start, cut - start) + "...";
    }
    const std::size_t stop = whole_characters_to(s, end, end + difference_context);
    return shown + s.substr(start, stop - start) + (stop < s.size() ? "..." : "");
}

} // namespace

std::string shown_text(std::string_view text, std::size_t most)
{
    const std::string shown = message_form(text, most + 4); // enough to know it is cut
    if (shown.size() <= most) return shown;
    std::size_t cut = shown.rfind(' ', most);
    if (cut == std::string::npos || cut < most / 2) cut = whole_characters_to(shown, 0, most);
    return shown.substr(0, cut) + "...";
}

ShownDifference shown_difference(std::string_view from, std::string_view to, std::size_t most)
{
    const std::string a = message_form(from, std::string::npos), b = message_form(to, std::string::npos);
    if (a.size() <= most && b.size() <= most) return {a, b};
    // What they share at the start, back to the start of a character; at the end, never into
    // what they share at the start, and from the start of a character.
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t prefix = 0;
    while (prefix < shorter && a[prefix] == b[prefix]) ++prefix;
    prefix = whole_characters_to(a, 0, prefix);
    std::size_t suffix = 0;
    while (suffix < shorter - prefix && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix]) ++suffix;
    while (suffix > 0 && is_continuation_byte(a[a.size() - suffix])) --suffix;
    return {around(a, prefix, a.size() - suffix, most), around(b, prefix, b.size() - suffix, most)};
}

bool is_typed_markup(std::string_view piece, const Markup& markup)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (piece.empty()) return false;
    // "< 5" or a lone "<" counts as typed; "<b", "</", "<!" and "<?" do not.
    if (markup.on == '<' && markup.off == '>')
        return piece.size() < 2 || !(letter(piece[1]) || piece[1] == '/' || piece[1] == '!' || piece[1] == '?');
    if (markup.on == ':' && markup.on2 == '&')
        return piece.front() == '&' || piece.size() < 2 || !letter(piece[1]);
    return false;
}

std::string typed_markup_advice(int opener, unsigned char byte)
{
    if (opener == '<') return "'<' starts a tag in HTML; write &lt; for a '<' meant as text";
    if (opener == ':' && byte == ':') return "':' starts a tag in IPF; write &colon. for a ':' meant as text";
    if (opener == ':') return "'&' starts a symbol in IPF; write &amp. for a '&' meant as text";
    // Space, control and non-ASCII bytes appear as decimal numbers, such as "byte 32".
    const std::string shown =
        byte > 0x20 && byte < 0x7f ? std::string("'") + static_cast<char>(byte) + "'" : "byte " + std::to_string(byte);
    return shown + " starts a piece of this document's markup, as every piece of its code file begins";
}

} // namespace detag
