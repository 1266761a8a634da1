// The segments of a document that a translator is offered: sentences and paragraphs with
// the inline markup inside them, cut where block markup stands.
#pragma once

#include "charset.h"
#include "detag/html_tokens.h"
#include "markup_kind.h"
#include "skipped_elements.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

enum class PartKind {
    text,
    piece,   // inline markup: <b>, :hp2., a custom piece
    symbol,  // an IPF symbol (&amp.)
    comment, // an HTML comment inside a sentence: a piece that stays as it is
    // An inline element left out of translation (translate="no", --skip), from its start
    // tag to its end tag: one piece, which a translation keeps whole.
    left_out,
};

struct Part {
    PartKind kind;
    std::string_view bytes; // a view into the document
};

// The strings first and the small fields together after them, so that a record takes no
// more room than its fields (a large page holds hundreds of thousands).
struct Segment {
    std::string_view core;        // what a translation replaces: the parts, from first to last
    std::vector<Part> parts;      // without the blanks and the enclosing pair at the edges
    std::string label;            // the element it stands in, for the extracted comment
    // HTML: the element whose end tag ends the tokenizer's state its text is read in (below).
    std::string state_element;
    bool keeps_whitespace = false; // inside <pre>, :xmp. and the like
    char quote = 0;               // an attribute value's quote character; 0 for text
    // HTML: the tokenizer's state its text is read in (RCDATA in <title> and <textarea>); a
    // translation is read in the same.
    html::TextState state = html::TextState::data;
    // HTML: the whole text is one inline code element (<code>dns.getServers()</code>), which
    // the entry's extracted comment names for the translator.
    bool inline_code = false;
};

// A document's segments. (A deque, which grows without moving its records, cost extract a
// tenth of its time on a large page and build hardly any of its peak memory: the vector's
// new room is touched only as it fills.)
using Segments = std::vector<Segment>;

// Takes each segment as it is read, so that a reader that needs a segment only once (an
// entry to make, a translation to look up) holds none of them.
using SegmentSink = std::function<void(Segment&&)>;

// The segments offered from a document, in document order: text, and the attribute values
// people read (alt, title, IPF's text of :note.), each value a segment of its own. HTML is
// read as a browser's tokenizer reads it; IPF and custom markup as the engine separates
// them. `charset` is the document's, for telling letters. The content of the `skipped`
// elements is passed over, as that of an element marked translate="no".
Segments offered_segments(std::string_view document, const MarkupChoice& markup, const Charset& charset,
                                      const SkippedElements& skipped = {});
// The same segments given to `sink` one at a time, in document order. HTML's are given as
// its tokenizer reaches them; those of IPF and custom markup once the document is read.
void read_segments(std::string_view document, const MarkupChoice& markup, const Charset& charset,
                   const SkippedElements& skipped, const SegmentSink& sink);

// The entry's text, in UTF-8: the parts, runs of blanks as one space (or as they stand where
// whitespace is kept, line ends as "\n"), pieces always in their collapsed form; in HTML,
// text with its character references decoded.
std::string entry_text(const Segment& segment, MarkupKind kind, const Charset& charset);

// Shared by the readers of each markup: trims the blanks at the edges of the parts (whether
// any were), and tells whether the first and last parts are an inline pair that encloses the
// rest (<b>x</b>), which stays in the document too.
bool trim_blanks(std::vector<Part>& parts);
// Text and attribute segments together, given to `sink` in the order of their places in the document.
void in_document_order(Segments text, Segments attributes, const SegmentSink& sink);
bool enclosed_by_pair(const std::vector<Part>& parts, MarkupKind kind);

} // namespace detag::po
