// A document read whole, checked and cut into the segments a translator is offered.
#pragma once

#include "charset.h"
#include "program_files.h"
#include "markup_kind.h"
#include "segments.h"
#include "skipped_elements.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

struct Document {
    WholeFile file;
    // What the segments are read from: the file's bytes, or, in a charset that is not
    // ASCII-compatible (UTF-16, UTF-32), their UTF-8 form after the byte order mark.
    std::string_view text;
    std::string utf8_form;
    std::optional<Charset> wide_charset; // that charset, for writing the document back
    std::string byte_order_mark;         // of such a document, as it stands
    Segments segments; // views into text, which stays where it is
    std::vector<std::size_t> lines; // the line where each segment's text begins
    std::vector<std::string> entries; // each segment's entry text, in UTF-8, when asked for
    Charset charset = Charset::utf8(); // of text
    std::string charset_name;          // the document's, as the template records it
};

// Reads and separates a document. Its charset is `charset` when given; else, in HTML, the
// one its byte order mark or its <meta> declaration names; in IPF, code page 850 unless its
// bytes show UTF-8; else UTF-8 when its bytes are UTF-8. The content of the `skipped`
// elements is left out. The entry texts are made when `entry_texts` asks for them (entry_text
// makes one). Reports and returns nothing when it cannot be read or is not in that charset.
std::unique_ptr<Document> read_document(const std::string& path, const MarkupChoice& markup,
                                        const std::optional<std::string>& charset, const SkippedElements& skipped,
                                        bool entry_texts = true);

// Reads and checks a document as read_document does, without reading its segments
// (read_document_segments gives them).
std::unique_ptr<Document> opened_document(const std::string& path, const MarkupChoice& markup,
                                          const std::optional<std::string>& charset);

// Takes each segment of a document as it is read (the document's charset and name told),
// with the line where its text begins.
using DocumentSink = std::function<void(const Document& document, Segment&& segment, std::size_t line)>;

// Reads and checks a document as read_document does, but gives its segments to `sink` one
// at a time, in document order, and keeps none: the Document returned holds no segments,
// lines or entry texts.
std::unique_ptr<Document> read_document_by_segment(const std::string& path, const MarkupChoice& markup,
                                                   const std::optional<std::string>& charset,
                                                   const SkippedElements& skipped, const DocumentSink& sink);
// The segments of an opened document given to `sink` as read_document_by_segment gives them.
void read_document_segments(const Document& document, const MarkupChoice& markup, const SkippedElements& skipped,
                            const DocumentSink& sink);

// Whether the document is ASCII alone, which reads the same in every ASCII-compatible
// charset a document may be in.
bool is_ascii_alone(const Document& document);

// Whether two charset names mean the same charset for the header's record (UTF-8 = utf8).
bool same_charset(const std::string& one, const std::string& other);

// The document's file bytes for `text` (the document's text with translations in place):
// in a UTF-16 or UTF-32 document, its byte order mark and `text` in its charset. Reports
// and returns nothing when that charset cannot hold it.
std::optional<std::string> written_back(const Document& document, std::string text);

} // namespace detag::po
