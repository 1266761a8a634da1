/*
 * Keeps a set of element names as a sorted vector, checks it against a markup kind, and turns it
 * into a header value and back. Names enter through add_skipped, from the option or from a header,
 * so both meet the same checks. The lookup is a binary search and relies on the order that
 * insertion keeps.
 */
#include "skipped_elements.h"

#include <algorithm>
#include <array>

namespace detag::po {

namespace {

bool is_lower_letter(char c) { return c >= 'a' && c <= 'z'; }
bool is_name_char(char c) { return is_lower_letter(c) || (c >= '0' && c <= '9') || c == '-'; }

// The IPF elements that end with an end tag (:xmp. ... :exmp.); the others (:p., :li.,
// :h1.) end where the next begins, so nothing tells where leaving one out would stop.
constexpr std::array<std::string_view, 27> ipf_elements_with_end_tags{
    "caution", "cgraphic", "ctrldef", "dl",    "fig", "fn",  "hide",    "hp1",     "hp2",
    "hp3",     "hp4",      "hp5",     "hp6",   "hp7", "hp8", "hp9",     "link",    "lines",
    "nt",      "ol",       "parml",   "sl",    "table", "ul", "userdoc", "warning", "xmp"};

} // namespace

std::optional<std::string> add_skipped(SkippedElements& skipped, std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Tested after lowering, so "H1" passes as h1 while "1h" and "" are refused; the message
    // quotes the name as given.
    if (lower.empty() || !is_lower_letter(lower[0]) || !std::all_of(lower.begin(), lower.end(), is_name_char))
        return "--skip takes the name of an element (a letter, then letters, digits and '-'), not '" + std::string(name) + "'";
    // The insertion point keeps the order and shows a duplicate at once: adding "code" to {"pre"}
    // puts it first, and adding it again changes nothing.
    const auto at = std::lower_bound(skipped.begin(), skipped.end(), lower);
    if (at == skipped.end() || *at != lower) skipped.insert(at, std::move(lower));
    return std::nullopt;
}

std::optional<std::string> skip_fault(const SkippedElements& skipped, MarkupKind kind)
{
    if (skipped.empty() || kind == MarkupKind::html) return std::nullopt;
    if (kind == MarkupKind::custom)
        return "--skip names elements of HTML or IPF: custom markup's pieces name none";
    // Searched one by one because the table is not in sorted order ("link" stands before "lines").
    // The first name not in it is the one reported.
    for (const std::string& name : skipped)
        if (std::find(ipf_elements_with_end_tags.begin(), ipf_elements_with_end_tags.end(), name) ==
            ipf_elements_with_end_tags.end())
            return "--skip " + name + ": IPF leaves out only elements that have an end tag (xmp, cgraphic, lines, hp1 to "
                   "hp9, link, fn, ...), and :" + name + ". has none";
    return std::nullopt;
}

std::string skip_header_value(const SkippedElements& skipped)
{
    std::string value;
    for (const std::string& name : skipped) value += (value.empty() ? "" : " ") + name;
    return value;
}

std::optional<SkippedElements> skipped_from_header(std::string_view value)
{
    SkippedElements skipped;
    for (std::size_t at = 0; at < value.size();) {
        // Without another space the name runs to the end of the value. In "code pre" the ends are
        // 4 and 8; a doubled space gives an empty stretch, which is passed over.
        const std::size_t end = std::min(value.find(' ', at), value.size());
        // A result from add_skipped is a refusal, so one bad name rejects the whole value.
        if (end > at && add_skipped(skipped, value.substr(at, end - at))) return std::nullopt;
        at = end + 1;
    }
    return skipped;
}

bool is_skipped(const SkippedElements& skipped, std::string_view name)
{
    // Compares exactly, so the name must already be in lower case: "PRE" does not match "pre".
    return std::binary_search(skipped.begin(), skipped.end(), name);
}

} // namespace detag::po
