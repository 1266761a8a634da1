// Stand-in for the engine library's header of the same name, with its interface, until the
// library is on main; removed then.
#pragma once

#include "detag/markup.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace detag {

enum class ElementKind : std::uint8_t { run, piece, cut_off_piece };

struct Element {
    ElementKind kind;
    std::string_view bytes;
    bool is_run() const { return kind == ElementKind::run; }
};

using Elements = std::vector<Element>; // run piece run piece ... run [cut-off piece]

struct SeparatedDocument {
    Elements elements;     // views into the document; their concatenation is the document
    bool rebuilds_exactly;
};

SeparatedDocument separate_document(std::string_view document, const Markup& markup);

} // namespace detag
