#include "document.h"

#include "detag/elements.h"
#include "attributes.h"
#include "messages.h"
#include "text_forms.h"

#include <algorithm>
#include <cstdio>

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

std::string byte_place(const std::string& bytes, std::size_t at)
{
    char byte[8];
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[at]));
    return "line " + std::to_string(line_of(bytes, at)) + " holds the byte " + byte + " (offset " + std::to_string(at) + ")";
}

// The document's charset as the command line, its declaration or its bytes tell it.
std::optional<Charset> charset_of(const Document& document, const Elements& elements, const MarkupChoice& markup,
                                  const std::optional<std::string>& requested)
{
    const std::string name = shown_name(document.file.path);
    const std::string& bytes = document.file.bytes;
    std::string chosen = requested.value_or("");
    std::string where = "--charset";
    if (chosen.empty() && markup.kind == MarkupKind::html) {
        chosen = declared_charset(elements);
        where = "its declaration";
    }
    if (chosen.empty() && markup.kind == MarkupKind::ipf) {
        // IPF help is in code page 850 unless its bytes show UTF-8: ASCII alone does not.
        if (!is_ascii(bytes) && first_invalid_utf8(bytes) == std::string::npos) return Charset::utf8();
        chosen = "CP850";
        where = "IPF's code page";
    }
    if (chosen.empty()) {
        const std::size_t bad = first_invalid_utf8(bytes);
        if (bad == std::string::npos) return Charset::utf8();
        report_error(name + " is not UTF-8: " + byte_place(bytes, bad) +
                     "; name its charset with --charset NAME (as iconv names it; IPF documents are usually in code "
                     "page 850: --charset CP850)");
        return std::nullopt;
    }
    std::optional<Charset> charset = Charset::open(chosen);
    if (!charset) {
        report_error(name + ": iconv knows no charset '" + chosen + "' (from " + where + "; iconv --list names them)");
        return std::nullopt;
    }
    std::size_t bad = 0;
    if (charset->is_utf8() ? (bad = first_invalid_utf8(bytes)) != std::string::npos : !charset->to_utf8(bytes, &bad)) {
        report_error(name + " is not " + chosen + " (from " + where + "): " + byte_place(bytes, bad));
        return std::nullopt;
    }
    return charset;
}

} // namespace

std::unique_ptr<Document> read_document(const std::string& path, const MarkupChoice& markup,
                                        const std::optional<std::string>& charset)
{
    std::optional<WholeFile> file = cli::read_input(path);
    if (!file) return nullptr;
    auto document = std::make_unique<Document>();
    document->file = std::move(*file);
    const std::string& bytes = document->file.bytes;
    const SeparatedDocument separated = separate_document(bytes, markup.markup);
    std::optional<Charset> chosen = charset_of(*document, separated.elements, markup, charset);
    if (!chosen) return nullptr;
    document->charset = std::move(*chosen);
    document->segments = offered_segments(bytes, separated.elements, markup.kind, document->charset);
    document->lines = lines_of(*document);
    document->entries.reserve(document->segments.size());
    for (const Segment& segment : document->segments)
        document->entries.push_back(document->charset.to_utf8(entry_text(segment)).value_or(""));
    return document;
}

} // namespace detag::po
