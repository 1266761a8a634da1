// What a piece of markup is to a translator: part of a sentence (inline) or the border of
// one (block), and which element it opens or closes.
#pragma once

#include "markup_kind.h"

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
// Whether an opening piece and a closing one make a pair (<b> and </b>, :hp2. and :ehp2.).
bool makes_pair(const PieceInfo& opening, const PieceInfo& closing);

// The name of an element as an extracted comment shows it: <h2>, :li.
std::string element_label(MarkupKind kind, const std::string& name);

} // namespace detag::po
