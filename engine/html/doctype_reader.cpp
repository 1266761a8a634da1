// DOCTYPE: the tokenizer's DOCTYPE states, on byte offsets.
#include "html_bytes.h"
#include "markup_readers.h"

#include <cstring>

namespace detag::html {
namespace {

std::size_t skip_spaces(std::string_view d, std::size_t p)
{
    while (p < d.size() && is_tag_space(d[p])) ++p;
    return p;
}

std::size_t quirks_at(Token& token, std::size_t end)
{
    token.doctype.force_quirks = true;
    return end;
}

// Past a bogus DOCTYPE's '>' (or at the end of the document).
std::size_t bogus_end(std::string_view d, std::size_t p)
{
    const void* gt = std::memchr(d.data() + p, '>', d.size() - p);
    return gt ? static_cast<std::size_t>(static_cast<const char*>(gt) - d.data()) + 1 : d.size();
}

// A quoted identifier whose quote is at `p`; a '>' inside ends the DOCTYPE too. Returns
// where reading goes on, and whether the DOCTYPE ended inside.
struct Identifier {
    std::size_t next;
    bool ended;
};
Identifier read_identifier(std::string_view d, std::size_t p, Token& token, std::optional<std::string>& id)
{
    const char quote = d[p++];
    std::size_t end = p;
    while (end < d.size() && d[end] != quote && d[end] != '>') ++end;
    id = decode_comment(d.substr(p, end - p)); // NUL as U+FFFD, CR LF and CR as LF
    if (end == d.size()) return {quirks_at(token, end), true};
    if (d[end] == '>') return {quirks_at(token, end + 1), true};
    return {end + 1, false};
}

} // namespace

std::size_t read_doctype(std::string_view d, std::size_t p, Token& token)
{
    const std::size_t n = d.size();
    p = skip_spaces(d, p);
    if (p == n) return quirks_at(token, n);
    if (d[p] == '>') return quirks_at(token, p + 1);
    const std::size_t name_begin = p;
    while (p < n && !is_tag_space(d[p]) && d[p] != '>') ++p;
    token.doctype.has_name = true;
    token.name_bytes = {name_begin, p};
    assign_lower_name(token.name, d.substr(name_begin, p - name_begin));
    p = skip_spaces(d, p);
    if (p == n) return quirks_at(token, n);
    if (d[p] == '>') return p + 1;

    const bool is_public = holds_ignoring_case(d, p, "public");
    if (!is_public && !holds_ignoring_case(d, p, "system")) return quirks_at(token, bogus_end(d, p));
    p = skip_spaces(d, p + 6);
    if (p == n) return quirks_at(token, n);
    if (d[p] != '"' && d[p] != '\'') return quirks_at(token, d[p] == '>' ? p + 1 : bogus_end(d, p));
    Identifier read = read_identifier(d, p, token, is_public ? token.doctype.public_id : token.doctype.system_id);
    if (read.ended) return read.next;
    p = skip_spaces(d, read.next);
    if (is_public) { // a system identifier may follow
        if (p == n) return quirks_at(token, n);
        if (d[p] == '>') return p + 1;
        if (d[p] != '"' && d[p] != '\'') return quirks_at(token, bogus_end(d, p));
        read = read_identifier(d, p, token, token.doctype.system_id);
        if (read.ended) return read.next;
        p = skip_spaces(d, read.next);
    }
    if (p == n) return quirks_at(token, n);
    return d[p] == '>' ? p + 1 : bogus_end(d, p); // text after the identifiers: no quirks
}

} // namespace detag::html
