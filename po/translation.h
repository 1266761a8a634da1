// A translation put in place of a segment: its pieces must be the segment's own, in any
// order, and are written with the document's bytes.
#pragma once

#include "charset.h"
#include "detag/html_tokens.h"
#include "markup_kind.h"
#include "segments.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

struct Placement {
    std::string_view document;
    std::string_view line_end; // the segment's own: "\r\n" in a CR LF document
    MarkupChoice markup;
    const Charset& charset;  // the document's: translations are UTF-8
    // Appends a piece of the segment to the output, as the document holds it (with the
    // translations of the attributes inside it).
    std::function<void(std::string_view)> write_piece;
    // The elements the document's template leaves out (--skip): an inline one is read as
    // one piece in a translation, as in the document.
    const SkippedElements& skipped;
};

// The line end a translation's "\n" becomes in a segment: the segment's own, else the
// document's first.
std::string_view line_end_of(std::string_view core, std::string_view document);

// A translation (or a msgid) as build reads it: text, and pieces of markup, each a piece the
// end of the text may cut off.
struct TranslationPart {
    std::string_view bytes;
    bool is_text;
    bool cut_off;
};

// In HTML, the text is read by the HTML tokenizer in `state` (the segment's: RCDATA in a
// title keeps "<b>" as text), with adjacent text as one part; in other markups, by the
// markup's separation. An inline element left out of translation (translate="no", or
// named in `skipped`) is one piece from its start tag to the end tag that closes it, as
// the document's reading takes it.
std::vector<TranslationPart> translation_parts(std::string_view text, const MarkupChoice& markup,
                                               html::TextState state = html::TextState::data,
                                               const std::string& state_element = {}, const SkippedElements& skipped = {});

// The bytes that replace `segment.core`; false, with each fault as a phrase ("lacks </b>")
// in `faults`, when the translation cannot be placed.
bool place_translation(const Segment& segment, std::string_view translation, const Placement& placement,
                       std::string& out, std::vector<std::string>& faults);

// The bytes that replace an attribute value (a segment with its quote set): the translation with
// the quote characters written as HTML writes them; in IPF, which has no way to, a quote
// character is a fault.
bool place_attribute(std::string_view translation, const Placement& placement, std::string& out,
                     std::vector<std::string>& faults);

} // namespace detag::po
