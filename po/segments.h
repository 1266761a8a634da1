// The segments of a document that a translator is offered: sentences and paragraphs with
// the inline markup inside them, cut where block markup stands.
#pragma once

#include "charset.h"
#include "detag/elements.h"
#include "markup_kind.h"

#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

enum class PartKind { text, piece, symbol };

struct Part {
    PartKind kind;
    std::string_view bytes; // a view into the document
};

struct Segment {
    std::string_view core;        // what a translation replaces: the parts, from first to last
    std::vector<Part> parts;      // without the blanks and the enclosing pair at the edges
    bool keeps_whitespace = false; // inside <pre>, :xmp. and the like
    std::string label;            // the element it stands in, for the extracted comment
    char quote = 0;               // an attribute value's quote character; 0 for text
};

// The segments offered from a document, in document order: text, and the attribute values
// people read (alt, title, IPF's text of :note.), each value a segment of its own. `elements` are the document's,
// as the engine separates it; `charset` is the document's, for telling letters.
std::vector<Segment> offered_segments(std::string_view document, const Elements& elements, MarkupKind kind,
                                      const Charset& charset);

// The entry's text, in the document's charset: the parts, runs of blanks as one space (or as they stand where
// whitespace is kept, line ends as "\n"), pieces always in their collapsed form.
std::string entry_text(const Segment& segment);

} // namespace detag::po
