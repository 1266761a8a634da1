// The tokenizer's readers of one token each, from just past the bytes that opened it to the
// end of the token. Each returns where the token ends; `cut_off` where the end of the
// document comes first and the token is dropped (tags).
#pragma once

#include "detag/html_tokens.h"
#include "html_bytes.h"

#include <cstddef>
#include <string_view>

namespace detag::html {

inline constexpr std::size_t cut_off = static_cast<std::size_t>(-1);

// A start or end tag whose name begins at `name_begin`: name, attributes, "/>".
std::size_t read_tag(std::string_view document, std::size_t name_begin, Token& token);
// The same without the attributes, but for those of the tags whose attributes steer foreign
// content (font, annotation-xml), and without the lower-cased name (but for those): a reader
// that wants it calls name_tag.
std::size_t read_tag_bounds(std::string_view document, std::size_t name_begin, Token& token);
// Where the name of a tag that begins at `name_begin` ends (a tag space, '/' or '>'); `cut_off`
// where the document ends first.
inline std::size_t tag_name_end(std::string_view document, std::size_t name_begin)
{
    std::size_t p = name_begin;
    while (p < document.size() && !ends_name(document[p], ends_tag_name)) ++p;
    return p < document.size() ? p : cut_off;
}
// Where a tag whose name ends at `name_end` ends, its attributes read past.
std::size_t tag_end(std::string_view document, std::size_t name_end);
// Gives a tag read by read_tag_bounds its lower-cased name (a tag's name is never empty);
// other tokens are left as they are.
inline void name_tag(std::string_view document, Token& token)
{
    if ((token.kind == TokenKind::start_tag || token.kind == TokenKind::end_tag) && token.name.empty())
        assign_lower_name(token.name, token.name_bytes.in(document));
}
// Whether the name as written at `name` is `lower_name`, ASCII letters in any case.
inline bool is_name(std::string_view document, ByteRange name, std::string_view lower_name)
{
    return name.size() == lower_name.size() && holds_ignoring_case(document, name.begin, lower_name);
}
// Whether a start tag named so (as written, any letter case) is svg, math or an element that
// switches the state: the names compared by their length first, none lower-cased or copied.
inline bool steers_states(std::string_view written)
{
    auto is = [&](std::string_view lower) { return holds_ignoring_case(written, 0, lower); };
    switch (written.size()) {
    case 3: return is("svg") || is("xmp");
    case 4: return is("math");
    case 5: return is("style") || is("title");
    case 6: return is("script") || is("iframe");
    case 7: return is("noembed");
    case 8: return is("noframes") || is("noscript") || is("textarea");
    case 9: return is("plaintext");
    default: return false;
    }
}
// A comment after "<!--": its data (without the dashes that end it) into token.data.
std::size_t read_comment(std::string_view document, std::size_t data_begin, Token& token);
// A bogus comment whose data begins at `data_begin`, up to the next '>'.
std::size_t read_bogus_comment(std::string_view document, std::size_t data_begin, Token& token);
// A DOCTYPE after "<!DOCTYPE": name and identifiers into token.
std::size_t read_doctype(std::string_view document, std::size_t after_keyword, Token& token);

// Whether the '<' at `at`, in the data state, opens a token rather than being text.
inline bool opens_markup(std::string_view d, std::size_t at)
{
    if (at + 1 >= d.size()) return false;
    const char c = d[at + 1];
    if (is_ascii_alpha(c) || c == '!' || c == '?') return true;
    return c == '/' && at + 2 < d.size(); // an end tag, "</>" or a bogus comment
}
// The token that the '<' at `lt` opens in the data state (where opens_markup says so), into
// `token`, which was cleared (clear_token) with bytes.begin at `lt`: its kind and its parts,
// without the attributes (and a tag's lower-cased name) unless `attributes`; returns where it
// ends. A tag that the end of
// the document cuts off is an ignored token to the end. States are not followed.
std::size_t read_markup_token(std::string_view document, std::size_t lt, bool cdata_sections, bool attributes,
                              Token& token);
// A token emptied for the next one (its strings and list keep their memory).
inline void clear_token(Token& token)
{
    if (token.kind == TokenKind::doctype) token.doctype = {};
    token.kind = TokenKind::text;
    token.name.clear();
    token.name_bytes = {};
    token.attributes.clear();
    token.self_closing = false;
    token.data = {};
    token.text_state = TextState::data;
}

// Where the text of RCDATA or RAWTEXT ends: the '<' of the first end tag named
// `last_start_tag` (any letter case) followed by a space, '/' or '>'; `cut_off` for none.
std::size_t find_end_tag(std::string_view document, std::size_t from, std::string_view last_start_tag);
// The same for script data, through its escaped and double-escaped states.
std::size_t find_script_end(std::string_view document, std::size_t from, std::string_view last_start_tag);
// Whether the '<' at `at` opens an end tag named `last_start_tag`.
bool opens_end_tag(std::string_view document, std::size_t at, std::string_view last_start_tag);

} // namespace detag::html
