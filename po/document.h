// A document read whole, checked and cut into the segments a translator is offered.
#pragma once

#include "files.h"
#include "markup_kind.h"
#include "segments.h"

#include <memory>
#include <string>
#include <vector>

namespace detag::po {

struct Document {
    InputFile file;
    std::vector<Segment> segments; // views into file.bytes, which stays where it is
    std::vector<std::size_t> lines; // the line where each segment's text begins
};

// Reads and separates a document; reports and returns nothing when it cannot be read or
// is not UTF-8.
std::unique_ptr<Document> read_document(const std::string& path, const MarkupChoice& markup);

// The document's name without its folder.
std::string base_name(const std::string& path);

} // namespace detag::po
