// detag-po extract: the PO template of one or more documents.
#include "po_run.h"

#include "document.h"
#include "messages.h"
#include "po_writer.h"
#include "text_forms.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

namespace detag::po {

namespace {

// The extracted comment of an entry that is all one inline code element.
constexpr const char* inline_code_comment = "code";

// The first document's name with .pot for its extension.
std::string template_name(const std::string& document)
{
    const std::size_t slash = document.rfind('/');
    const std::size_t dot = document.rfind('.');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (has_extension ? document.substr(0, dot) : document) + ".pot";
}

std::vector<std::string> header_fields(const Request& request, const std::string& charset)
{
    std::vector<std::string> fields{
        "Project-Id-Version: " + base_name(request.documents.front()),
        "PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE",
        "Last-Translator: FULL NAME <EMAIL@ADDRESS>",
        "Language-Team: LANGUAGE <LL@li.org>",
        "Language: ",
        "MIME-Version: 1.0",
        "Content-Type: text/plain; charset=UTF-8",
        "Content-Transfer-Encoding: 8bit",
        "X-Generator: detag-po " DETAG_VERSION,
        "X-Detag-Markup: " + header_value(request.markup),
        "X-Detag-Charset: " + charset,
    };
    // Only where elements are left out, so that the templates of other documents stay as they were.
    if (!request.skipped.empty()) fields.push_back("X-Detag-Skip: " + skip_header_value(request.skipped));
    return fields;
}

// The document whose charset the template records: the first that is not ASCII alone, since
// ASCII reads the same in every charset a document may be in.
const Document* charset_of(const std::vector<std::unique_ptr<Document>>& documents)
{
    for (const auto& document : documents)
        if (!is_ascii_alone(*document)) return document.get();
    return documents.front().get();
}

} // namespace

namespace {

// What a template is written from: its header's fields, its title and its entries.
struct TemplateParts {
    std::vector<std::string> header;
    std::string title;
    std::vector<TemplateEntry> entries; // views into the documents, which outlive them
    std::size_t segments = 0;
};

TemplateParts template_parts(const Request& request, const std::vector<std::unique_ptr<Document>>& documents)
{
    TemplateParts parts;
    // Segments that read the same are one entry, with every place they stand.
    std::vector<TemplateEntry>& entries = parts.entries;
    std::vector<bool> inline_code; // of each entry: one of its places is all one code element
    std::unordered_map<std::string_view, std::size_t> index; // views into the documents' entries
    std::size_t all_segments = 0;
    for (const auto& document : documents) all_segments += document->segments.size();
    index.reserve(all_segments);
    for (const auto& document : documents) {
        for (std::size_t i = 0; i < document->segments.size(); ++i, ++parts.segments) {
            const Segment& segment = document->segments[i];
            auto [at, fresh] = index.try_emplace(document->entries[i], entries.size());
            if (fresh) {
                entries.push_back({at->first, {}, {}});
                inline_code.push_back(false);
            }
            inline_code[at->second] = inline_code[at->second] || segment.inline_code;
            TemplateEntry& entry = entries[at->second];
            // Two places on one line are one reference, as gettext writes them (msgcat
            // drops the second): sentences cut by an element left out are often alike.
            const bool same_place = !entry.references.empty() && entry.references.back().line == document->lines[i] &&
                                    entry.references.back().document == document->file.path;
            if (!same_place) entry.references.push_back({document->file.path, document->lines[i]});
            if (std::find(entry.comments.begin(), entry.comments.end(), segment.label) == entry.comments.end())
                entry.comments.push_back(segment.label);
        }
    }
    // After the elements, so that a translator's or a CAT tool's filter finds "code" alone.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (inline_code[i]) entries[i].comments.push_back(inline_code_comment);
    parts.title = "Translation template of " + base_name(request.documents.front());
    if (documents.size() > 1) parts.title += " and " + std::to_string(documents.size() - 1) + " more";
    parts.title += ", made by detag-po.";
    parts.header = header_fields(request, charset_of(documents)->charset_name);
    return parts;
}

} // namespace

std::string make_template(const Request& request, const std::vector<std::unique_ptr<Document>>& documents,
                          std::size_t& entry_count, std::size_t& segments)
{
    const TemplateParts parts = template_parts(request, documents);
    entry_count = parts.entries.size();
    segments = parts.segments;
    return template_text(parts.header, parts.title, parts.entries);
}

bool run_extract(const Request& request)
{
    std::vector<std::unique_ptr<Document>> documents;
    for (const std::string& path : request.documents) {
        documents.push_back(read_document(path, request.markup, request.charset, request.skipped));
        if (!documents.back()) return false;
        // The template needs a segment's entry, place, label and kind, not its parts.
        for (Segment& segment : documents.back()->segments) std::vector<Part>().swap(segment.parts);
    }
    const Document* first = charset_of(documents);
    for (const auto& document : documents) {
        if (same_charset(document->charset_name, first->charset_name) || is_ascii_alone(*document)) continue;
        report_error(shown_name(document->file.path) + " is in " + document->charset_name + ", " +
                     shown_name(first->file.path) + " in " + first->charset_name +
                     ": extract documents of one charset into one template");
        return false;
    }
    const std::string name = request.output.value_or(template_name(request.documents.front()));
    std::vector<const WholeFile*> inputs;
    for (const auto& document : documents) inputs.push_back(&document->file);
    if (name != "-" && cli::output_takes_input(name, inputs)) return false;

    const TemplateParts parts = template_parts(request, documents);
    if (name == "-") {
        write_template(parts.header, parts.title, parts.entries, write_output);
        return true;
    }
    // The template holds the text of every document, so it is no more open than any of
    // them. An old file of other bytes, maybe a PO file translated under this name, is kept
    // as a numbered backup, as build keeps the page it replaces. It is written as it is
    // made, and put in place whole.
    auto make = [&parts](const std::function<void(std::string_view)>& put) {
        write_template(parts.header, parts.title, parts.entries, put);
        return true;
    };
    if (!cli::write_output_in_pieces({name, {}, KeepOld::if_different}, cli::output_mode(inputs), make)) return false;
    const std::size_t entries = parts.entries.size(), segments = parts.segments;
    write_output(shown_name(name, 1) + ": " + std::to_string(entries) + " entries from " +
                 std::to_string(segments) + " segments of " + std::to_string(documents.size()) +
                 (documents.size() == 1 ? " document\n" : " documents\n"));
    return true;
}

} // namespace detag::po
