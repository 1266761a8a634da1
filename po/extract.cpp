// detag-po extract: the PO template of one or more documents.
#include "po_run.h"

#include "document.h"
#include "entry_index.h"
#include "messages.h"
#include "po_writer.h"
#include "text_forms.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>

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

// Keeps texts whose views must stay valid, in blocks of a megabyte, so that each costs its
// bytes alone (a string of its own costs its record and the allocator's head besides).
class TextStore {
public:
    std::string_view keep(std::string_view text)
    {
        if (text.size() > block_size / 4) return copy_into(large_.emplace_back(new char[text.size()]).get(), text);
        if (blocks_.empty() || used_ + text.size() > block_size) {
            blocks_.emplace_back(new char[block_size]); // not touched until it is filled
            used_ = 0;
        }
        const std::string_view kept = copy_into(blocks_.back().get() + used_, text);
        used_ += text.size();
        return kept;
    }

private:
    static constexpr std::size_t block_size = 1 << 20;
    static std::string_view copy_into(char* at, std::string_view text)
    {
        std::copy(text.begin(), text.end(), at);
        return {at, text.size()};
    }
    std::vector<std::unique_ptr<char[]>> blocks_, large_;
    std::size_t used_ = 0; // of the last block
};

// The template's entries, gathered as the segments are read: segments that read the same are
// one entry, with every place they stand. An entry's text is a view of the document where it
// reads as the segment's own bytes, else a copy kept here, once for all its places.
class TemplateEntries {
public:
    // A segment of the document `path` (which outlives the entries), whose text begins on
    // `line` and whose entry text is `text`.
    void add(const std::string& path, const Segment& segment, std::size_t line, std::string_view text)
    {
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
        const std::optional<std::uint32_t> found = index_.find_or_add(
            hash, static_cast<std::uint32_t>(entries_.size()), [this, text](std::uint32_t i) { return entries_[i].msgid == text; });
        const std::size_t at = found ? *found : entries_.size();
        if (!found) {
            const std::string_view kept = text == segment.core ? segment.core : texts_.keep(text);
            entries_.push_back({kept, {}, {}});
            inline_code_.push_back(false);
        }
        ++segments_;
        inline_code_[at] = inline_code_[at] || segment.inline_code;
        TemplateEntry& entry = entries_[at];
        // Two places on one line are one reference, as gettext writes them (msgcat
        // drops the second): sentences cut by an element left out are often alike.
        const bool same_place =
            !entry.references.empty() && entry.references.back().line == line && entry.references.back().document == path;
        if (!same_place) entry.references.push_back({path, line});
        const std::string_view label = *labels_.insert(segment.label).first;
        if (std::find(entry.comments.begin(), entry.comments.end(), label) == entry.comments.end())
            entry.comments.push_back(label);
    }

    // Room for the entries of a document of `bytes` bytes, so that the table seldom grows:
    // a page has about one segment in 170 bytes of it, and one entry in 340 (the table of a
    // page of short texts grows a time or two).
    void expect_document(std::size_t bytes) { index_.expect(bytes / 256); }

    std::size_t segments() const { return segments_; }

    // The entries, with "code" after the elements of those that stand for one inline code
    // element, so that a translator's or a CAT tool's filter finds "code" alone.
    std::vector<TemplateEntry> finish()
    {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (inline_code_[i]) entries_[i].comments.push_back(inline_code_comment);
        return std::move(entries_);
    }

private:
    std::vector<TemplateEntry> entries_;
    std::vector<bool> inline_code_; // of each entry: one of its places is all one code element
    IndexSlots index_; // by their texts
    TextStore texts_;
    std::unordered_set<std::string> labels_; // each element's label once: the comments are views of them
    std::size_t segments_ = 0;
};

// What a template is written from: its header's fields, its title and its entries.
struct TemplateParts {
    std::vector<std::string> header;
    std::string title;
    TemplateEntries gathered; // the texts the entries view, beside the documents'
    std::vector<TemplateEntry> entries;
    std::size_t segments = 0;
};

// Completes the parts once every document's segments are in `parts.gathered`.
void finish_template(TemplateParts& parts, const Request& request, const std::vector<std::unique_ptr<Document>>& documents)
{
    parts.segments = parts.gathered.segments();
    parts.entries = parts.gathered.finish();
    parts.title = "Translation template of " + base_name(request.documents.front());
    if (documents.size() > 1) parts.title += " and " + std::to_string(documents.size() - 1) + " more";
    parts.title += ", made by detag-po.";
    parts.header = header_fields(request, charset_of(documents)->charset_name);
}

} // namespace

std::string make_template(const Request& request, const std::vector<std::unique_ptr<Document>>& documents,
                          std::size_t& entry_count, std::size_t& segments)
{
    TemplateParts parts;
    for (const auto& document : documents) {
        parts.gathered.expect_document(document->text.size());
        for (std::size_t i = 0; i < document->segments.size(); ++i)
            parts.gathered.add(document->file.path, document->segments[i], document->lines[i], document->entries[i]);
    }
    finish_template(parts, request, documents);
    entry_count = parts.entries.size();
    segments = parts.segments;
    return template_text(parts.header, parts.title, parts.entries);
}

bool run_extract(const Request& request)
{
    // Each segment is made into its entry as it is read, and let go: the template needs of it
    // only its entry text, place, label and kind.
    TemplateParts parts;
    std::vector<std::unique_ptr<Document>> documents;
    const Document* reading = nullptr;
    auto add = [&parts, &request, &reading](const Document& document, Segment&& segment, std::size_t line) {
        if (reading != &document) {
            parts.gathered.expect_document(document.text.size());
            reading = &document;
        }
        parts.gathered.add(document.file.path, segment, line, entry_text(segment, request.markup.kind, document.charset));
    };
    for (const std::string& path : request.documents) {
        documents.push_back(read_document_by_segment(path, request.markup, request.charset, request.skipped, add));
        if (!documents.back()) return false;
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

    finish_template(parts, request, documents);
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
