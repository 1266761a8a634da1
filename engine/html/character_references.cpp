// Character references and the decoding of text, attribute values and comments.
#include "detag/html_tokens.h"

#include "html_bytes.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace detag::html {
namespace {

// `name` is spelt without the '&' but with its ';' where it has one. `second` is 0 when the
// reference stands for a single code point.
struct NamedReference {
    const char* name;
    char32_t first;
    char32_t second;
};

// Must stay sorted by the bytes of the names: find_named searches it by halves and would miss
// names out of order.
constexpr NamedReference named_references[] = {
#include "named_references.inc"
};
// Bounds the letters and digits read after '&', the ';' not counted. It also bounds the lookups
// for one ampersand, so a longer name in the table would need a higher limit.
constexpr std::size_t longest_name = 32;

const NamedReference* find_named(std::string_view name)
{
    auto at = std::lower_bound(std::begin(named_references), std::end(named_references), name,
                               [](const NamedReference& r, std::string_view n) { return std::string_view(r.name) < n; });
    if (at != std::end(named_references) && std::string_view(at->name) == name) return at;
    return nullptr;
}

// What a numeric reference to 0x80-0x9F stands for (windows-1252's reading of those bytes);
// 0 where the value stands for itself.
constexpr std::array<char32_t, 32> c1_replacements = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

// Zero, surrogates and values past U+10FFFF become U+FFFD, so append_utf8 gets only code points
// that UTF-8 can encode. 0x80 gives U+20AC, while 0x81 has a 0 in the table and stays U+0081.
char32_t numeric_value(std::uint32_t value)
{
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0xFFFD;
    if (value >= 0x80 && value <= 0x9F && c1_replacements[value - 0x80] != 0) return c1_replacements[value - 0x80];
    return value;
}

int digit_value(char c, bool hex)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// For "&#x41;" the digits give 0x41 and the length is 6, counting '&' and ';'. The ';' is
// optional: "&#65 " gives the same character with length 4.
CharacterReference read_numeric(std::string_view text, std::size_t ampersand)
{
    std::size_t at = ampersand + 2; // past "&#"
    const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
    if (hex) ++at;
    const std::size_t digits_begin = at;
    std::uint32_t value = 0;
    // The cap also prevents overflow: the largest step is 0x110000 * 16 + 15, which fits in 32
    // bits however many digits follow.
    for (int digit; at < text.size() && (digit = digit_value(text[at], hex)) >= 0; ++at) {
        // Past U+10FFFF the value only needs to stay out of range.
        value = std::min<std::uint32_t>(value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit), 0x110000);
    }
    if (at == digits_begin) return {}; // "&#" or "&#x" and no digit: text
    if (at < text.size() && text[at] == ';') ++at;
    return {at - ampersand, numeric_value(value), 0};
}

CharacterReference read_named(std::string_view text, std::size_t ampersand, bool in_attribute)
{
    const std::size_t name_begin = ampersand + 1;
    std::size_t run_end = name_begin;
    while (run_end < text.size() && run_end - name_begin < longest_name && is_ascii_alphanumeric(text[run_end])) ++run_end;
    // The longest name in the table that the text begins with: a name with ';' only where the
    // letters and digits end in one, a legacy name (without ';') at any shorter length.
    const NamedReference* match = nullptr;
    std::size_t match_end = 0;
    if (run_end < text.size() && text[run_end] == ';') {
        match = find_named(text.substr(name_begin, run_end + 1 - name_begin));
        match_end = run_end + 1;
    }
    // Also runs when the name with ';' was not found. With "not" in the table but none of the
    // longer spellings, "&notit;" is tried as "notit;", "notit", "noti" and "not"; the length is
    // then 4 and "it;" remains as text.
    for (std::size_t end = run_end; !match && end > name_begin; --end) {
        match = find_named(text.substr(name_begin, end - name_begin));
        match_end = end;
    }
    if (!match) return {};
    // Tests the byte after the match, not after the whole run. A legacy name that ends the value,
    // or comes before a space, is still decoded.
    if (in_attribute && text[match_end - 1] != ';' && match_end < text.size() &&
        (text[match_end] == '=' || is_ascii_alphanumeric(text[match_end]))) {
        return {}; // kept as written, for the sake of old URLs with "&copy=" in their query
    }
    return {match_end - ampersand, match->first, match->second};
}

// The bytes that decoding changes: CR always, '&' where references apply, NUL where it reads
// as U+FFFD (a byte given twice where one of them does not count).
struct Specials {
    char ampersand;
    char nul;
};
Specials specials(bool references, bool nul_replaced)
{
    return {references ? '&' : '\r', nul_replaced ? '\0' : '\r'};
}

// `raw` decoded: references where `references`, CR LF and CR as LF, a NUL as U+FFFD where
// `nul_replaced`.
std::string decode(std::string_view raw, bool references, bool in_attribute, bool nul_replaced)
{
    const Specials special = specials(references, nul_replaced);
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        // The search gives raw.size() when no special byte is left, so the append before the check
        // also copies the tail.
        const std::size_t at = find_first_of3(raw, i, '\r', special.ampersand, special.nul);
        out.append(raw, i, at - i);
        if (at == raw.size()) break;
        i = at;
        if (raw[i] == '\r') {
            out += '\n';
            i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
        } else if (raw[i] == '\0') {
            append_utf8(out, 0xFFFD);
            ++i;
        } else if (const CharacterReference ref = read_reference(raw, i, in_attribute); ref.length > 0) {
            append_utf8(out, ref.first);
            if (ref.second != 0) append_utf8(out, ref.second);
            i += ref.length;
        } else {
            // Only an '&' that begins no reference gets here. It is copied alone, and the scan
            // goes on with the byte after it.
            out += '&';
            ++i;
        }
    }
    return out;
}

// Whether decode() with the same flags would return `raw` unchanged. A CR, a replaced NUL or a
// real reference ends the search with false; a bare '&' is stepped over.
bool verbatim(std::string_view raw, bool references, bool in_attribute, bool nul_replaced)
{
    const Specials special = specials(references, nul_replaced);
    for (std::size_t i = 0;; ++i) {
        i = find_first_of3(raw, i, '\r', special.ampersand, special.nul);
        if (i == raw.size()) return true;
        if (raw[i] != '&' || read_reference(raw, i, in_attribute).length > 0) return false;
    }
}

// In the other states an '&' is plain text, so "&amp;" stays five bytes.
bool references_apply(TextState state) { return state == TextState::data || state == TextState::rcdata; }
bool nul_replaced(TextState state) { return state != TextState::data && state != TextState::cdata; }

} // namespace

// `ampersand` must be the index of an '&', which is not checked here. A length of 0 means that it
// begins no reference and is text.
CharacterReference read_reference(std::string_view text, std::size_t ampersand, bool in_attribute)
{
    if (ampersand + 1 >= text.size()) return {};
    if (text[ampersand + 1] == '#') return read_numeric(text, ampersand);
    return read_named(text, ampersand, in_attribute);
}

// U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC. The
// range of `c` is not checked here.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string decode_text(std::string_view raw, TextState state)
{
    return decode(raw, references_apply(state), false, nul_replaced(state));
}

std::string decode_value(std::string_view raw) { return decode(raw, true, true, true); }

std::string decode_comment(std::string_view raw) { return decode(raw, false, false, true); }

// Unlike decode(), leaves CR and NUL bytes as they are and changes references alone.
std::string decode_references(std::string_view raw, bool in_attribute)
{
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        // The search takes three bytes, so the one wanted is given three times.
        const std::size_t at = find_first_of3(raw, i, '&', '&', '&');
        out.append(raw, i, at - i);
        if (at == raw.size()) break;
        if (const CharacterReference ref = read_reference(raw, at, in_attribute); ref.length > 0) {
            append_utf8(out, ref.first);
            if (ref.second != 0) append_utf8(out, ref.second);
            i = at + ref.length;
        } else {
            out += '&';
            i = at + 1;
        }
    }
    return out;
}

// Tokens other than text and comments give an empty string.
std::string decoded_text(std::string_view document, const Token& token)
{
    if (token.kind == TokenKind::text) return decode_text(token.data.in(document), token.text_state);
    if (token.kind == TokenKind::comment) return decode_comment(token.data.in(document));
    return {};
}

std::string decoded_value(std::string_view document, const Attribute& attribute)
{
    return decode_value(attribute.value.in(document));
}

// Must pass the same flags as decode_text, or the answer would not match what decoding does;
// value_is_verbatim is tied to decode_value in the same way.
bool text_is_verbatim(std::string_view raw, TextState state)
{
    return verbatim(raw, references_apply(state), false, nul_replaced(state));
}

bool value_is_verbatim(std::string_view raw) { return verbatim(raw, true, true, true); }

} // namespace detag::html
