// The segments of an HTML document, read as a browser's tokenizer reads it: the text a
// reader sees, cut where block elements stand, with the inline tags and the comments inside
// it; and the attribute values people read.
#pragma once

#include "charset.h"
#include "detag/html_tokens.h"
#include "segments.h"

#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

// Given to `sink` in document order as the tokenizer reaches them. The content of the
// `skipped` elements is passed over, as that of an element marked translate="no".
void html_segments(std::string_view document, const Charset& charset, const SkippedElements& skipped,
                   const SegmentSink& sink);

// Whether a start tag's element is left out of translation, with its attributes and its
// content: marked translate="no" or with the class notranslate, or named in `skipped`.
bool left_out(std::string_view document, const html::Token& start_tag, const SkippedElements& skipped);

// A part of a segment as a reader sees it, in UTF-8: text with its references decoded (in
// the states that decode them), a tag or comment as it stands.
std::string readable_text(const Segment& segment, const Part& part, const Charset& charset);
// The entry of an HTML segment: its parts as a reader sees them, blanks collapsed as
// entry_text says.
std::string html_entry_text(const Segment& segment, const Charset& charset);

// HTML text (or an attribute value) as a reader sees it, for an entry: its character
// references decoded, except those that read as '<', '>' or '&', which stay as written so
// that a '<' typed as text stays told from a tag.
std::string decoded_references(std::string_view utf8, bool in_attribute);

} // namespace detag::po
