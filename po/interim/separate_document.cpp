// Stand-in for the engine library's separate_document until the library is on main: the
// document is separated by detag-merge's separation, and its elements are pointed back
// into the document.
#include "detag/elements.h"

#include "pair_elements.h"
#include "separation.h"

#include <stdexcept>

namespace detag {

SeparatedDocument separate_document(std::string_view document, const Markup& markup)
{
    merge::Separation separation = merge::separate(document, {markup.on, markup.on2, markup.off});
    std::optional<merge::Elements> read = merge::read_pair(separation.pair.text, separation.pair.code);
    SeparatedDocument result{{}, separation.rebuilds_exactly && read.has_value()};
    if (!read) throw std::runtime_error("the separation of this document cannot be read back");
    std::size_t at = 0;
    for (const merge::Element& e : *read) {
        std::string_view bytes = document.substr(at, e.bytes.size());
        if (bytes != e.bytes) throw std::runtime_error("the separation of this document does not give it back");
        result.elements.push_back({static_cast<ElementKind>(e.kind), bytes});
        at += e.bytes.size();
    }
    if (at != document.size()) throw std::runtime_error("the separation of this document does not give it back");
    return result;
}

} // namespace detag
