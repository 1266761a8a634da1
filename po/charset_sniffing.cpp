/*
 * Finds a document's charset from its first bytes without decoding it: charset_of_byte_order_mark
 * compares fixed prefixes, and declared_charset scans for tags. The scan keeps one position, `at`,
 * which the helpers take by reference and move forward; after a complete tag it stands on the
 * closing '>', and the outer loop's step goes past it. A meta tag goes through meta_charset, which
 * collects attributes from next_attribute and looks into a content value with charset_in_content.
 */
#include "charset_sniffing.h"

#include <algorithm>
#include <array>
#include <vector>

namespace detag::po {

namespace {

constexpr std::size_t prescan_length = 1024;

// These are the five blanks of HTML; unlike std::isspace, the test leaves out the vertical tab and
// does not depend on the locale.
bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// `at` must not be past the end, or the unsigned subtraction wraps round; `lower_text` must
// already be in lower case, since only `bytes` is folded.
bool starts_with_lower(std::string_view bytes, std::size_t at, std::string_view lower_text)
{
    if (bytes.size() - at < lower_text.size()) return false;
    for (std::size_t i = 0; i < lower_text.size(); ++i)
        if (lower(bytes[at + i]) != lower_text[i]) return false;
    return true;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// The labels of the encodings a declaration cannot mean (the bytes were read as ASCII to
// find it): UTF-16 in any form reads as UTF-8.
bool is_utf16_label(const std::string& lower_label)
{
    // Written in lower case, because the comparison is exact and the caller lowers the label
    // first.
    static constexpr std::array<std::string_view, 9> labels{"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode",
                                                            "unicodefeff", "utf-16", "utf-16le", "unicodefffe",
                                                            "utf-16be"};
    return std::find(labels.begin(), labels.end(), lower_label) != labels.end();
}

struct MetaAttribute {
    std::string name; // lower case
    std::string value; // as written
};

// The prescan's reading of one attribute at `at`, which it moves past; nothing at the
// tag's '>' or the end of the bytes.
std::optional<MetaAttribute> next_attribute(std::string_view bytes, std::size_t& at)
{
    while (at < bytes.size() && (is_space(bytes[at]) || bytes[at] == '/')) ++at;
    if (at >= bytes.size() || bytes[at] == '>') return std::nullopt;
    MetaAttribute attribute;
    // The name: up to '=' (not as its first character), a blank, '/' or '>'.
    for (;; ++at) {
        if (at >= bytes.size()) return std::nullopt;
        const char c = bytes[at];
        // A leading '=' belongs to the name: =a=b gives the name =a and the value b.
        if (c == '=' && !attribute.name.empty()) break;
        if (is_space(c)) {
            while (at < bytes.size() && is_space(bytes[at])) ++at;
            if (at >= bytes.size()) return std::nullopt;
            // An attribute without a value: in "a b=c" `at` already stands on b, where the next
            // call starts.
            if (bytes[at] != '=') return attribute;
            break;
        }
        if (c == '/' || c == '>') return attribute;
        attribute.name += lower(c);
    }
    ++at; // the '='
    while (at < bytes.size() && is_space(bytes[at])) ++at;
    if (at >= bytes.size()) return std::nullopt;
    if (bytes[at] == '"' || bytes[at] == '\'') {
        const char quote = bytes[at];
        const std::size_t end = bytes.find(quote, at + 1);
        if (end == std::string_view::npos) return std::nullopt;
        attribute.value = bytes.substr(at + 1, end - at - 1);
        at = end + 1;
        return attribute;
    }
    if (bytes[at] == '>') return attribute;
    // A '/' does not end an unquoted value, though it ends a name: charset=utf-8/ before the '>'
    // gives utf-8/ with the slash.
    const std::size_t start = at;
    while (at < bytes.size() && !is_space(bytes[at]) && bytes[at] != '>') ++at;
    // A value that runs into the end of the bytes may be cut short, so it is dropped.
    if (at >= bytes.size()) return std::nullopt;
    attribute.value = bytes.substr(start, at - start);
    return attribute;
}

// The charset named in a content attribute ("text/html; charset=iso-8859-1"); nothing when
// it names none.
std::optional<std::string> charset_in_content(std::string_view content)
{
    // In "text/html; charset=iso-8859-1" the word is found at 11, the '=' stands at 18 and the
    // value runs from 19 to the end.
    for (std::size_t at = 0;;) {
        std::size_t found = std::string_view::npos;
        for (std::size_t i = at; i + 7 <= content.size(); ++i)
            if (starts_with_lower(content, i, "charset")) {
                found = i;
                break;
            }
        if (found == std::string_view::npos) return std::nullopt;
        at = found + 7;
        while (at < content.size() && is_space(content[at])) ++at;
        // The word without '=' after it is no declaration; the search goes on behind it, so
        // "charset charset=x" still gives x.
        if (at >= content.size() || content[at] != '=') continue;
        ++at;
        while (at < content.size() && is_space(content[at])) ++at;
        if (at >= content.size()) return std::nullopt;
        if (content[at] == '"' || content[at] == '\'') {
            const std::size_t end = content.find(content[at], at + 1);
            if (end == std::string_view::npos) return std::nullopt;
            return std::string(content.substr(at + 1, end - at - 1));
        }
        std::size_t end = at;
        while (end < content.size() && !is_space(content[end]) && content[end] != ';') ++end;
        return std::string(content.substr(at, end - at));
    }
}

// A <meta> tag's attributes, from just after its name; the charset it declares, or nothing.
std::optional<std::string> meta_charset(std::string_view bytes, std::size_t& at)
{
    // The first of several attributes with the same name counts, and later ones are ignored.
    std::vector<std::string> seen;
    bool got_pragma = false;
    // Unset while no charset is found, true when it came from content and so needs an http-equiv
    // of content-type, false when it came from the charset attribute.
    std::optional<bool> need_pragma;
    std::optional<std::string> charset;
    while (std::optional<MetaAttribute> attribute = next_attribute(bytes, at)) {
        if (std::find(seen.begin(), seen.end(), attribute->name) != seen.end()) continue;
        seen.push_back(attribute->name);
        if (attribute->name == "http-equiv") {
            got_pragma = got_pragma || lowered(attribute->value) == "content-type";
        } else if (attribute->name == "content" && !charset) {
            charset = charset_in_content(attribute->value);
            if (charset) need_pragma = true;
        } else if (attribute->name == "charset") {
            // The charset attribute replaces one found in content, whichever comes first; the test
            // above keeps content from replacing it in turn.
            charset = attribute->value;
            need_pragma = false;
        }
    }
    // Decided after the whole tag is read, since http-equiv may follow content.
    if (!need_pragma || (*need_pragma && !got_pragma) || !charset) return std::nullopt;
    return std::string(trimmed(*charset));
}

} // namespace

std::optional<SniffedCharset> charset_of_byte_order_mark(std::string_view document)
{
    const std::string_view where = "its byte order mark";
    if (document.substr(0, 3) == "\xEF\xBB\xBF") return SniffedCharset{"UTF-8", std::string(where)};
    if (document.substr(0, 2) == "\xFE\xFF") return SniffedCharset{"UTF-16BE", std::string(where)};
    // The UTF-32LE mark also begins with FF FE and is therefore reported as UTF-16LE.
    if (document.substr(0, 2) == "\xFF\xFE") return SniffedCharset{"UTF-16LE", std::string(where)};
    return std::nullopt;
}

std::optional<SniffedCharset> declared_charset(std::string_view document, bool (*known)(const std::string& label))
{
    const std::string_view bytes = document.substr(0, prescan_length);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (bytes[at] != '<') continue;
        if (bytes.substr(at, 4) == "<!--") {
            // To the first "-->", whose dashes may be those of "<!--".
            const std::size_t end = bytes.find("-->", at + 2);
            // An unclosed comment hides everything after it, so the scan ends without a
            // declaration.
            if (end == std::string_view::npos) break;
            at = end + 2;
        } else if (starts_with_lower(bytes, at, "<meta") && at + 5 < bytes.size() &&
                   (is_space(bytes[at + 5]) || bytes[at + 5] == '/')) {
            at += 5;
            std::optional<std::string> label = meta_charset(bytes, at);
            if (!label) continue;
            const std::string lower_label = lowered(*label);
            if (is_utf16_label(lower_label)) return SniffedCharset{"UTF-8", "its declaration " + *label + ", which browsers read as UTF-8"};
            if (lower_label == "x-user-defined") return SniffedCharset{"windows-1252", "its declaration " + *label};
            // A label that `known` rejects does not end the scan: a later meta tag may still name
            // the charset. The replacements above are returned without asking it.
            if (known(*label)) return SniffedCharset{*label, "its declaration"};
        } else if (at + 1 < bytes.size() &&
                   (is_letter(bytes[at + 1]) || (bytes[at + 1] == '/' && at + 2 < bytes.size() && is_letter(bytes[at + 2])))) {
            // Another tag: its attributes are passed over as the prescan reads them, so that a
            // '>' inside a quoted value does not end it.
            while (at < bytes.size() && !is_space(bytes[at]) && bytes[at] != '>') ++at;
            while (next_attribute(bytes, at)) {
            }
        } else if (bytes.substr(at, 2) == "<!" || bytes.substr(at, 2) == "</" || bytes.substr(at, 2) == "<?") {
            // A doctype, say, ends at the first '>', even one inside quotes.
            const std::size_t end = bytes.find('>', at + 2);
            if (end == std::string_view::npos) break;
            at = end;
        }
    }
    return std::nullopt;
}

} // namespace detag::po
