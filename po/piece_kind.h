// What a piece of markup is to a translator: part of a sentence (inline) or the border of
// one (block), and which element it opens or closes.
#pragma once

#include "markup_kind.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace detag::po {

enum class PieceRole {
    inline_piece, // stays inside a segment: <b>, :hp2., a custom piece
    symbol,       // an IPF symbol (&amp.): inline, and a translation may add or drop it
    block,        // ends a segment
    comment,      // an HTML comment or the part of one up to a '>' inside it
};

struct PieceInfo {
    PieceRole role = PieceRole::block;
    std::string name;     // the element's name in lower case, without the closing mark
    bool closing = false; // </b>, :ehp2., :elink.
    bool self_closing = false; // <br/>
};

PieceInfo classify_piece(std::string_view piece, MarkupKind kind);

// Elements whose content is read as it stands: line ends and runs of blanks are kept.
bool keeps_whitespace(MarkupKind kind, const std::string& name);
// HTML elements that stay inside a sentence: <a>, <b>, <img>, <span> and the like.
bool is_inline_element(std::string_view lower_name);
// A name of up to 7 bytes as one number (its bytes and its length), so that a list of short
// names is searched by comparing numbers, not bytes; 0 for a longer name, which no list holds.
constexpr std::uint64_t packed_name(std::string_view name)
{
    if (name.size() > 7) return 0;
    std::uint64_t packed = static_cast<std::uint64_t>(name.size()) << 56;
    for (std::size_t i = 0; i < name.size(); ++i)
        packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    return packed;
}

template <std::size_t N>
constexpr std::array<std::uint64_t, N> packed_names(const std::array<std::string_view, N>& names)
{
    std::array<std::uint64_t, N> packed{};
    for (std::size_t i = 0; i < N; ++i) packed[i] = packed_name(names[i]);
    return packed;
}

// Whether an opening piece and a closing one make a pair (<b> and </b>, :hp2. and :ehp2.).
bool makes_pair(const PieceInfo& opening, const PieceInfo& closing);

// The name of an element as an extracted comment shows it: <h2>, :li.
std::string element_label(MarkupKind kind, const std::string& name);

} // namespace detag::po
