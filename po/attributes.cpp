/*
 * Finds the quoted `text` values in the IPF tags nt, note, caution and warning, and tells whether
 * an HTML element name is one of thirteen without content. The tag is classified first, and only
 * those four opening tags have their attributes scanned. The scan and its result hold views into
 * the piece, so the piece's bytes must outlive what is returned.
 */
#include "attributes.h"

#include "piece_kind.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace detag::po {

namespace {

struct Attribute {
    std::string name; // in lower case
    std::string_view value;
    // Tells text='' (an empty value in quotes) from a bare name, since both have an empty value.
    char quote; // 0 when unquoted
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

std::string lower(std::string_view s)
{
    std::string out(s);
    // Through unsigned char, because std::tolower is undefined for negative values other than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The attributes of a tag: after its name, up to the closing character `off`.
std::vector<Attribute> attributes_of(std::string_view piece, char off)
{
    std::vector<Attribute> attributes;
    std::size_t at = 1;
    while (at < piece.size() && !is_space(piece[at]) && piece[at] != off && piece[at] != '/') ++at; // the tag's name
    while (at < piece.size()) {
        while (at < piece.size() && (is_space(piece[at]) || piece[at] == '/')) ++at;
        if (at >= piece.size() || piece[at] == off) break;
        const std::size_t name_start = at;
        while (at < piece.size() && !is_space(piece[at]) && piece[at] != '=' && piece[at] != off) ++at;
        Attribute attribute{lower(piece.substr(name_start, at - name_start)), {}, 0};
        // Looks past blanks without moving `at`: in "compact text='x'" no '=' follows the first
        // name, so it is kept without a value and the scan goes on right after it.
        std::size_t look = at;
        while (look < piece.size() && is_space(piece[look])) ++look;
        if (look < piece.size() && piece[look] == '=') {
            at = look + 1;
            while (at < piece.size() && is_space(piece[at])) ++at;
            if (at < piece.size() && (piece[at] == '"' || piece[at] == '\'')) {
                const char quote = piece[at];
                // Searches for the quote alone, so `off` may stand inside the value: :note
                // text='See p. 4'. gives "See p. 4".
                const std::size_t end = piece.find(quote, at + 1);
                if (end == std::string_view::npos) break; // no closing quote: nothing to trust
                attribute.value = piece.substr(at + 1, end - at - 1);
                attribute.quote = quote;
                at = end + 1;
            } else {
                // Unquoted, the value ends at the first blank or `off`; a '/' stays part of it.
                const std::size_t start = at;
                while (at < piece.size() && !is_space(piece[at]) && piece[at] != off) ++at;
                attribute.value = piece.substr(start, at - start);
            }
        }
        if (attribute.name.empty()) break;
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

std::vector<ReadableAttribute> ipf_attributes(std::string_view piece)
{
    std::vector<ReadableAttribute> readable;
    const PieceInfo info = classify_piece(piece, MarkupKind::ipf);
    if (info.closing || !(info.name == "nt" || info.name == "note" || info.name == "caution" || info.name == "warning"))
        return readable;
    for (const Attribute& a : attributes_of(piece, '.'))
        if (a.name == "text" && a.quote != 0) readable.push_back({a.value, a.quote, "text of :" + info.name + "."});
    return readable;
}

} // namespace

std::vector<ReadableAttribute> readable_attributes(std::string_view piece, MarkupKind kind)
{
    if (kind == MarkupKind::ipf) return ipf_attributes(piece);
    return {};
}

bool is_void_element(const std::string& name)
{
    static constexpr std::array<std::uint64_t, 13> names = packed_names<13>(
        {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"});
    const std::uint64_t packed = packed_name(name);
    return packed != 0 && std::find(names.begin(), names.end(), packed) != names.end();
}

} // namespace detag::po
