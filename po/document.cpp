#include "document.h"

#include "detag/elements.h"
#include "messages.h"
#include "text_forms.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace detag::po {

namespace {

std::vector<std::size_t> lines_of(const Document& document)
{
    std::vector<std::size_t> lines;
    lines.reserve(document.segments.size());
    const std::string& bytes = document.file.bytes;
    std::size_t line = 1, counted_to = 0;
    for (const Segment& segment : document.segments) {
        const auto at = static_cast<std::size_t>(segment.core.data() - bytes.data());
        line += static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                                    bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        counted_to = at;
        lines.push_back(line);
    }
    return lines;
}

} // namespace

std::string base_name(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::unique_ptr<Document> read_document(const std::string& path, const MarkupChoice& markup)
{
    std::optional<InputFile> file = read_input(path);
    if (!file) return nullptr;
    auto document = std::make_unique<Document>();
    document->file = std::move(*file);
    const std::string& bytes = document->file.bytes;
    if (std::size_t bad = first_invalid_utf8(bytes); bad != std::string::npos) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[bad]));
        report_error(shown_name(path) + " is not UTF-8: line " + std::to_string(line_of(bytes, bad)) + " holds the byte " +
                     byte + " (offset " + std::to_string(bad) + "); detag-po reads UTF-8 documents");
        return nullptr;
    }
    try {
        const SeparatedDocument separated = separate_document(bytes, markup.markup);
        document->segments = offered_segments(bytes, separated.elements, markup.kind);
    } catch (const std::exception& e) {
        report_error(shown_name(path) + ": " + e.what());
        return nullptr;
    }
    document->lines = lines_of(*document);
    return document;
}

} // namespace detag::po
