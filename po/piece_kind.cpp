/*
 * Sorts a piece of markup by its first bytes and its element name into inline, block, symbol or
 * comment, and answers the questions that follow from that. classify_piece picks the reader for
 * the markup kind, and the reader fills a PieceInfo with a lower-case name. makes_pair and
 * keeps_whitespace compare such names exactly, so they rely on that lower-casing. Nothing here
 * keeps state between calls.
 */
#include "piece_kind.h"

#include <algorithm>
#include <array>

namespace detag::po {

namespace {

// Names go in lower case and at most 7 bytes long: a longer one packs to 0, which
// is_inline_element rejects before it searches.
constexpr std::array<std::uint64_t, 33> html_inline_names = packed_names<33>({
    "a",   "abbr", "b",    "bdi",  "bdo",  "big", "br",     "cite",   "code", "data", "del",
    "dfn", "em",   "font", "i",    "img",  "ins", "kbd",    "mark",   "q",    "s",    "samp",
    "small", "span", "strike", "strong", "sub", "sup", "time", "tt", "u", "var", "wbr"});

bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Stops at the first byte that is no name character, so "<B class=x>" read from 1 gives "b", and
// "<!DOCTYPE html>" gives an empty name, which classify_html makes a block.
std::string name_at(std::string_view bytes, std::size_t at)
{
    std::string name;
    for (; at < bytes.size() && is_name_char(bytes[at]); ++at) name += lower(bytes[at]);
    return name;
}

PieceInfo classify_html(std::string_view piece)
{
    PieceInfo info;
    if (piece.substr(0, 4) == "<!--") {
        info.role = PieceRole::comment;
        return info;
    }
    std::size_t at = 1;
    if (piece.size() > 1 && piece[1] == '/') {
        info.closing = true;
        at = 2;
    }
    info.name = name_at(piece, at);
    info.self_closing = piece.size() >= 2 && piece[piece.size() - 2] == '/' && piece.back() == '>';
    info.role = is_inline_element(info.name) ? PieceRole::inline_piece : PieceRole::block;
    return info;
}

bool is_ipf_inline(const std::string& name)
{
    if (name == "link" || name == "elink" || name == "color" || name == "font") return true;
    std::string_view rest = name;
    // One leading 'e' is dropped, so hp1 to hp9 and ehp1 to ehp9 pass, while hp0 and hp10 do not.
    if (!rest.empty() && rest[0] == 'e') rest.remove_prefix(1);
    return rest.size() == 3 && rest.substr(0, 2) == "hp" && rest[2] >= '1' && rest[2] <= '9';
}

PieceInfo classify_ipf(std::string_view piece)
{
    PieceInfo info;
    // Reads the first byte unchecked, so the piece must not be empty.
    if (piece[0] == '&') {
        info.role = PieceRole::symbol;
        return info;
    }
    info.name = name_at(piece, 1);
    // Decided while the name still has its 'e', which is why is_ipf_inline knows both forms; only
    // afterwards does "ehp2" become "hp2" with closing set, the form makes_pair matches.
    info.role = is_ipf_inline(info.name) ? PieceRole::inline_piece : PieceRole::block;
    // :ehp2. closes :hp2., :elink. closes :link., :eol. closes :ol.: no IPF tag that opens
    // an element begins with 'e'.
    if (info.name.size() > 1 && info.name[0] == 'e') {
        info.closing = true;
        info.name.erase(0, 1);
    }
    return info;
}

} // namespace

PieceInfo classify_piece(std::string_view piece, MarkupKind kind)
{
    switch (kind) {
    case MarkupKind::html: return classify_html(piece);
    case MarkupKind::ipf: return classify_ipf(piece);
    case MarkupKind::custom: break;
    }
    // With an empty name, a custom piece stays inside its segment but never makes a pair.
    return PieceInfo{PieceRole::inline_piece, {}, false, false};
}

bool keeps_whitespace(MarkupKind kind, const std::string& name)
{
    if (kind == MarkupKind::html)
        return name == "pre" || name == "textarea" || name == "listing" || name == "xmp" || name == "plaintext";
    if (kind == MarkupKind::ipf) return name == "xmp" || name == "lines" || name == "cgraphic";
    return false;
}

bool is_inline_element(std::string_view lower_name)
{
    const std::uint64_t packed = packed_name(lower_name);
    return packed != 0 && std::find(html_inline_names.begin(), html_inline_names.end(), packed) != html_inline_names.end();
}

bool makes_pair(const PieceInfo& opening, const PieceInfo& closing)
{
    return opening.role == PieceRole::inline_piece && closing.role == PieceRole::inline_piece && !opening.closing &&
           closing.closing && !opening.name.empty() && opening.name == closing.name;
}

std::string element_label(MarkupKind kind, const std::string& name)
{
    return kind == MarkupKind::ipf ? ":" + name + "." : "<" + name + ">";
}

} // namespace detag::po
