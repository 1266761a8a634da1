// The attribute values in a tag that people read, and the mark that keeps an element
// from translation.
#pragma once

#include "detag/elements.h"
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

// HTML: alt, title, placeholder, aria-label and label; the value of an input of type
// button, submit or reset; the content of meta name=description and name=keywords. IPF:
// the text of :nt., :note., :caution. and :warning.. Only quoted values: an unquoted
// one cannot take a translation with blanks.
std::vector<ReadableAttribute> readable_attributes(std::string_view piece, MarkupKind kind);

// Whether an HTML tag opens an element marked translate="no".
bool marked_untranslatable(std::string_view piece, MarkupKind kind);

// The charset an HTML document declares in its head (meta charset, or http-equiv
// Content-Type); empty when it declares none.
std::string declared_charset(const Elements& elements);

// HTML elements that have no content and no closing tag.
bool is_void_element(const std::string& name);

} // namespace detag::po
