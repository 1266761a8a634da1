// A document read whole, checked and cut into the segments a translator is offered.
#pragma once

#include "charset.h"
#include "program_files.h"
#include "markup_kind.h"
#include "segments.h"

#include <memory>
#include <string>
#include <vector>

namespace detag::po {

struct Document {
    WholeFile file;
    std::vector<Segment> segments; // views into file.bytes, which stays where it is
    std::vector<std::size_t> lines; // the line where each segment's text begins
    std::vector<std::string> entries; // each segment's entry text, in UTF-8
    Charset charset = Charset::utf8();
};

// Reads and separates a document. Its charset is `charset` when given, else the one an
// HTML document declares, else UTF-8 when its bytes are UTF-8. Reports and returns nothing
// when it cannot be read or is not in that charset.
std::unique_ptr<Document> read_document(const std::string& path, const MarkupChoice& markup,
                                        const std::optional<std::string>& charset);

} // namespace detag::po
