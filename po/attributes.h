// The attribute values in an IPF tag that people read (HTML's are read from its tokens, in
// html_segments.cpp), and the HTML elements without content.
#pragma once

#include "markup_kind.h"

#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

struct ReadableAttribute {
    std::string_view value; // inside its quotes, a view into the piece
    char quote;             // '"' or '\''
    std::string label;      // "attribute alt of <img>", "text of :note."
};

// IPF: the text of :nt., :note., :caution. and :warning.. Only quoted values: an unquoted
// one cannot take a translation with blanks.
std::vector<ReadableAttribute> readable_attributes(std::string_view piece, MarkupKind kind);

// HTML elements that have no content and no closing tag.
bool is_void_element(const std::string& name);

} // namespace detag::po
