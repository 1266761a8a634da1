/*
 * Helpers that judge and shorten raw bytes for messages; they share no state. The UTF-8 validator
 * steps through its input with the decoder, which reports failure through a zero length. The
 * excerpt function makes one short line of a text, and the last two functions tell stray opening
 * characters from real markup and word the advice about them.
 */
#include "detag/text.h"

namespace detag {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

std::string shown_text(std::string_view text, std::size_t most)
{
    std::string shown;
    bool blank = false;
    for (char c : text) {
        if (is_blank(c)) {
            // A run of blanks becomes one space, written only before a later character, so leading
            // and trailing blanks vanish.
            blank = !shown.empty();
            continue;
        }
        if (blank) shown += ' ';
        blank = false;
        shown += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
        if (shown.size() > most + 4) break; // enough to know it is cut
    }
    if (shown.size() <= most) return shown;
    std::size_t cut = shown.rfind(' ', most);
    // A last space in the first half would lose too much: with most = 10 and a space at 3, the cut
    // is at 10. The dots come on top of `most`.
    if (cut == std::string::npos || cut < most / 2) {
        cut = most;
        // Back to the start of the character the cut falls in.
        while (cut > 0 && (static_cast<unsigned char>(shown[cut]) & 0xC0) == 0x80) --cut;
    }
    return shown.substr(0, cut) + "...";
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
