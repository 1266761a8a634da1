// The ASCII classes that steer the HTML tokenizer; every other byte is a character like any.
#pragma once

#include <array>
#include <bit>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// Copied, then lower-cased in place; a name with a NUL (never in real pages) is written again.
inline void assign_lower_name(std::string& out, std::string_view raw)
{
    out.assign(raw);
    char* const o = out.data();
    bool nul = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        o[i] = ascii_lower(o[i]);
        nul |= o[i] == '\0';
    }
    if (!nul) return;
    out.clear();
    for (char c : raw) {
        if (c == '\0') {
            out += "\xEF\xBF\xBD";
        } else {
            out += ascii_lower(c);
        }
    }
}

// The bytes that end a tag's name or an attribute's name, as bits of a table: a name runs to a
// tag space, '/' or '>' (an attribute's also to '='), so that the readers test one byte once.
enum NameEnd : unsigned char { ends_tag_name = 1, ends_attribute_name = 2 };
inline constexpr std::array<unsigned char, 256> name_ends = [] {
    std::array<unsigned char, 256> table{};
    for (const char c : {' ', '\n', '\t', '\f', '\r', '/', '>'})
        table[static_cast<unsigned char>(c)] = ends_tag_name | ends_attribute_name;
    table[static_cast<unsigned char>('=')] = ends_attribute_name;
    return table;
}();
inline bool ends_name(char c, NameEnd kind) { return (name_ends[static_cast<unsigned char>(c)] & kind) != 0; }

// The offset of the first of the bytes a, b, c in `text` from `from` on, or its size:
// sixteen bytes at a time where the processor has SSE2. (Pass a byte twice to find two.)
inline std::size_t find_first_of3(std::string_view text, std::size_t from, char a, char b, char c)
{
    const char* p = text.data() + from;
    const char* const end = text.data() + text.size();
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)), _mm_cmpeq_epi8(x, vc));
        if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits))) {
            return static_cast<std::size_t>(p - text.data()) + static_cast<std::size_t>(std::countr_zero(mask));
        }
    }
#endif
    while (p < end && *p != a && *p != b && *p != c) ++p;
    return static_cast<std::size_t>(p - text.data());
}

} // namespace detag::html
