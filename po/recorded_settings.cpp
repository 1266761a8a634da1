/*
 * Settles the markup, charset and skipped elements in two steps. take_recorded_settings needs only
 * the PO header and the request; charset_fits_record needs the document as well, because a request
 * without a charset leaves that choice to the document. Both take the recorded charset from one
 * helper, so a header without that field counts as UTF-8 in both. Disagreements are appended to
 * the caller's list as messages, and the return value tells whether the step passed.
 */
#include "recorded_settings.h"

#include "po_reader.h"
#include "text_forms.h"

namespace detag::po {

namespace {

// A template made before charsets were recorded was made of UTF-8 documents.
std::string recorded_charset(const std::string& header)
{
    return header_field(header, "X-Detag-Charset").value_or("UTF-8");
}

} // namespace

bool take_recorded_settings(const std::string& header, Request& request, std::vector<std::string>& errors)
{
    const std::string& name = request.translation;
    // The list may already hold messages, so success means that it has not grown: with 2 on entry,
    // still 2 at the end. No check returns early, so one call reports each disagreement it finds.
    const std::size_t errors_before = errors.size();
    const std::optional<std::string> markup = header_field(header, "X-Detag-Markup");
    // Empty both for a missing field and for an unreadable value; the tests below tell these apart
    // before *recorded is used.
    const std::optional<MarkupChoice> recorded = markup ? from_header_value(*markup) : std::nullopt;
    if (!markup) {
        errors.push_back(name + ": the header records no markup (X-Detag-Markup): was the file made with detag-po extract?");
    } else if (!recorded) {
        errors.push_back(name + ": the header records the markup '" + shown_text(*markup, 40) + "', which is none of i, h and c ON OFF");
    } else if (!request.markup_named) {
        request.markup = *recorded;
    } else if (header_value(*recorded) != header_value(request.markup)) {
        errors.push_back(name + ": made for the markup '" + shown_text(*markup, 40) + "', but the command line names '" +
                         header_value(request.markup) + "': leave the markup out, or extract the template again");
    }

    const std::string charset = recorded_charset(header);
    if (request.charset) {
        if (normalized_charset_name(*request.charset) != normalized_charset_name(charset))
            errors.push_back(name + ": made for a document in " + shown_text(charset, 40) +
                             ", but the command line names --charset " + shown_text(*request.charset, 40) + ": leave --charset out, or extract the template again");
    } else if (normalized_charset_name(charset) != "UTF-8") {
        request.charset = charset;
    }
    // A template recorded in UTF-8 leaves the choice to the document: its declaration (HTML), its bytes.

    // A template made before skipped elements were recorded, or without --skip, left none out.
    const std::string skip = header_field(header, "X-Detag-Skip").value_or("");
    const std::optional<SkippedElements> recorded_skip = skipped_from_header(skip);
    // No value means an unreadable field; an empty list is a valid record that nothing was left
    // out.
    if (!recorded_skip) {
        errors.push_back(name + ": the header records the elements left out '" + shown_text(skip, 40) +
                         "' (X-Detag-Skip), which are no element names");
    } else if (!request.skip_named) {
        request.skipped = *recorded_skip;
    } else if (*recorded_skip != request.skipped) {
        const auto named = [](const SkippedElements& skipped) {
            return skipped.empty() ? std::string("without --skip") : "with --skip " + skip_header_value(skipped);
        };
        errors.push_back(name + ": made " + named(*recorded_skip) + ", but the command line names --skip " +
                         skip_header_value(request.skipped) + ": leave --skip out, or extract the template again");
    }
    // Must follow the steps above, since it judges the final pair: the elements may come from the
    // header and the markup from the command line.
    if (const std::optional<std::string> fault = skip_fault(request.skipped, request.markup.kind))
        errors.push_back(name + ": " + *fault);
    // On false the request may be partly filled in, for example with the recorded markup although
    // the charsets disagree.
    return errors.size() == errors_before;
}

bool charset_fits_record(const std::string& header, const Document& document, const std::string& po_name,
                         std::vector<std::string>& errors)
{
    const std::string charset = recorded_charset(header);
    // A header recorded as UTF-8 sets no charset in the request, so a document that declares
    // windows-1252 and holds more than ASCII is caught only here.
    if (same_charset(document.charset_name, charset) || is_ascii_alone(document)) return true;
    errors.push_back(po_name + ": made for a document in " + shown_text(charset, 40) + ", not " + document.charset_name +
                     ": build with --charset " + shown_text(charset, 40) + ", or extract the template again");
    return false;
}

} // namespace detag::po
