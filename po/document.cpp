#include "document.h"

#include "charset_sniffing.h"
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
    const std::string_view bytes = document.text;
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
    // Without the cast, a signed char 0xE9 would be sign-extended to FFFFFFE9 and cut short by the
    // buffer.
    std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(bytes[at]));
    return "line " + std::to_string(line_of(bytes, at)) + " holds the byte " + byte + " (offset " + std::to_string(at) + ")";
}

bool iconv_knows(const std::string& label) { return Charset::open(label).has_value(); }

// The charset the command line, the document's byte order mark or declaration (in HTML) or
// IPF's code page names, and where it was found; nothing when none does.
std::optional<SniffedCharset> named_charset(const std::string& bytes, const MarkupChoice& markup,
                                            const std::optional<std::string>& requested)
{
    if (requested) return SniffedCharset{*requested, "--charset"};
    if (markup.kind == MarkupKind::ipf) {
        // IPF help is in code page 850 unless its bytes show UTF-8: ASCII alone does not.
        if (!is_ascii(bytes) && first_invalid_utf8_in_bulk(bytes) == std::string::npos) return std::nullopt;
        return SniffedCharset{"CP850", "IPF's code page"};
    }
    if (markup.kind != MarkupKind::html) return std::nullopt;
    if (std::optional<SniffedCharset> marked = charset_of_byte_order_mark(bytes)) return marked;
    return declared_charset(bytes, iconv_knows);
}

// A document in a charset that is not ASCII-compatible, read in UTF-8: its bytes must come
// back from that form unchanged.
bool read_wide(Document& document, const std::string& named, const std::string& where)
{
    const std::string name = shown_name(document.file.path);
    const std::string& bytes = document.file.bytes;
    const WideForm form = wide_form(named, bytes);
    std::optional<Charset> wide = Charset::open(form.charset);
    std::size_t bad = 0;
    // Conversion starts after the mark, so `bad` counts from there and the report adds mark_length
    // to get the file offset.
    std::optional<std::string> utf8 = wide ? wide->to_utf8(std::string_view(bytes).substr(form.mark_length), &bad) : std::nullopt;
    if (!utf8) {
        report_error(name + " is not " + named + " (from " + where + "): " + byte_place(bytes, form.mark_length + bad));
        return false;
    }
    std::string back = bytes.substr(0, form.mark_length), unencodable;
    if (!wide->from_utf8(*utf8, false, back, unencodable) || back != bytes) {
        report_error(name + ": its " + named + " bytes do not come back byte for byte from the text they hold, so it "
                     "cannot be translated in place");
        return false;
    }
    document.byte_order_mark = bytes.substr(0, form.mark_length);
    document.utf8_form = std::move(*utf8);
    // The view is taken only once utf8_form has its final contents, and replaces the view of the
    // raw bytes set by read_charset.
    document.text = document.utf8_form;
    document.wide_charset = std::move(wide);
    // This describes `text`, now UTF-8; wide_charset keeps the file's own encoding for
    // written_back.
    document.charset = Charset::utf8();
    return true;
}

// The document's charset as the command line, its byte order mark, its declaration or its
// bytes tell it; false when it is not in that charset.
bool read_charset(Document& document, const MarkupChoice& markup, const std::optional<std::string>& requested)
{
    const std::string name = shown_name(document.file.path);
    const std::string& bytes = document.file.bytes;
    document.text = bytes;
    const std::optional<SniffedCharset> named = named_charset(bytes, markup, requested);
    if (!named) {
        const std::size_t bad = first_invalid_utf8_in_bulk(bytes);
        if (bad == std::string::npos) {
            document.charset_name = document.charset.name();
            return true;
        }
        report_error(name + " is not UTF-8: " + byte_place(bytes, bad) +
                     "; name its charset with --charset NAME (as iconv names it; IPF documents are usually in code "
                     "page 850: --charset CP850)");
        return false;
    }
    std::optional<Charset> charset = Charset::open(named->name);
    if (!charset) {
        report_error(name + ": iconv knows no charset '" + named->name + "' (from " + named->where +
                     "; iconv --list names them)");
        return false;
    }
    document.charset_name = charset->is_utf8() ? charset->name() : named->name;
    if (!charset->ascii_compatible()) return read_wide(document, named->name, named->where);
    std::size_t bad = 0;
    if (charset->is_utf8() ? (bad = first_invalid_utf8_in_bulk(bytes)) != std::string::npos : !charset->to_utf8(bytes, &bad)) {
        report_error(name + " is not " + named->name + " (from " + named->where + "): " + byte_place(bytes, bad));
        return false;
    }
    document.charset = std::move(*charset);
    return true;
}

} // namespace

std::unique_ptr<Document> opened_document(const std::string& path, const MarkupChoice& markup,
                                          const std::optional<std::string>& charset)
{
    std::optional<WholeFile> file = cli::read_input(path);
    if (!file) return nullptr;
    auto document = std::make_unique<Document>();
    document->file = std::move(*file);
    if (!read_charset(*document, markup, charset)) return nullptr;
    return document;
}

std::unique_ptr<Document> read_document(const std::string& path, const MarkupChoice& markup,
                                        const std::optional<std::string>& charset, const SkippedElements& skipped,
                                        bool entry_texts)
{
    std::unique_ptr<Document> document = opened_document(path, markup, charset);
    if (!document) return nullptr;
    document->segments = offered_segments(document->text, markup, document->charset, skipped);
    document->lines = lines_of(*document);
    if (!entry_texts) return document;
    document->entries.reserve(document->segments.size());
    for (const Segment& segment : document->segments)
        document->entries.push_back(entry_text(segment, markup.kind, document->charset));
    return document;
}

void read_document_segments(const Document& document, const MarkupChoice& markup, const SkippedElements& skipped,
                            const DocumentSink& sink)
{
    const std::string_view bytes = document.text;
    std::size_t line = 1, counted_to = 0;
    read_segments(bytes, markup, document.charset, skipped, [&](Segment&& segment) {
        // The segments come in document order, so the lines are counted once over the text.
        const auto at = static_cast<std::size_t>(segment.core.data() - bytes.data());
        line += static_cast<std::size_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(counted_to),
                                                    bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
        counted_to = at;
        sink(document, std::move(segment), line);
    });
}

std::unique_ptr<Document> read_document_by_segment(const std::string& path, const MarkupChoice& markup,
                                                   const std::optional<std::string>& charset,
                                                   const SkippedElements& skipped, const DocumentSink& sink)
{
    std::unique_ptr<Document> document = opened_document(path, markup, charset);
    if (document) read_document_segments(*document, markup, skipped, sink);
    return document;
}

bool is_ascii_alone(const Document& document)
{
    // The wide test is needed because UTF-16 can consist of bytes under 0x80: "A" in little-endian
    // order is 41 00.
    return !document.wide_charset && is_ascii(document.file.bytes);
}

bool same_charset(const std::string& one, const std::string& other)
{
    return normalized_charset_name(one) == normalized_charset_name(other);
}

std::optional<std::string> written_back(const Document& document, std::string text)
{
    if (!document.wide_charset) return text;
    // from_utf8 appends, so the mark has to be in place first.
    std::string bytes = document.byte_order_mark;
    std::string unencodable;
    if (!document.wide_charset->from_utf8(text, false, bytes, unencodable)) {
        report_error(shown_name(document.file.path) + ": " + document.charset_name + " cannot hold '" + unencodable + "'");
        return std::nullopt;
    }
    return bytes;
}

} // namespace detag::po
