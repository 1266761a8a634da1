#include "page_language.h"

#include "detag/html_tokens.h"

#include <algorithm>
#include <array>
#include <vector>

namespace detag::po {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lower_ascii(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

bool all_of(std::string_view s, bool (*test)(char)) { return !s.empty() && std::all_of(s.begin(), s.end(), test); }
bool is_alnum(char c) { return is_letter(c) || is_digit(c); }

// The modifiers of gettext's locale names that BCP 47 says otherwise: a script, a variant.
struct Modifier {
    std::string_view gettext;
    std::string_view subtag;
};
constexpr std::array<Modifier, 6> known_modifiers{{{"latin", "Latn"},
                                                   {"cyrillic", "Cyrl"},
                                                   {"devanagari", "Deva"},
                                                   {"arabic", "Arab"},
                                                   {"hebrew", "Hebr"},
                                                   {"valencia", "valencia"}}};

// Languages written right to left in their usual script. Kurdish (ku) and Hausa (ha) are
// written in Latin script as a rule: right to left only with the script named (ku-Arab).
constexpr std::array<std::string_view, 14> right_to_left_languages{"ar", "arc", "ckb", "dv", "fa", "he", "iw",
                                                                   "khw", "ks", "ps", "sd", "ug", "ur", "yi"};
constexpr std::array<std::string_view, 7> right_to_left_scripts{"arab", "hebr", "syrc", "thaa", "nkoo", "adlm", "rohg"};

template <std::size_t N>
bool holds(const std::array<std::string_view, N>& table, std::string_view value)
{
    return std::find(table.begin(), table.end(), value) != table.end();
}

} // namespace

std::optional<std::string> language_tag(std::string_view language)
{
    std::string_view modifier;
    if (const std::size_t at = language.find('@'); at != std::string_view::npos) {
        modifier = language.substr(at + 1);
        language = language.substr(0, at);
    }
    if (const std::size_t dot = language.find('.'); dot != std::string_view::npos) {
        const std::string_view codeset = language.substr(dot + 1);
        if (codeset.empty() || !std::all_of(codeset.begin(), codeset.end(), [](char c) { return is_alnum(c) || c == '-' || c == '_'; }))
            return std::nullopt;
        language = language.substr(0, dot);
    }
    std::vector<std::string_view> subtags;
    for (std::size_t start = 0;;) {
        const std::size_t end = language.find_first_of("_-", start);
        subtags.push_back(language.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (subtags.front().size() < 2 || subtags.front().size() > 3 || !all_of(subtags.front(), is_letter)) return std::nullopt;
    std::string primary = lower_ascii(subtags.front()), script, region;
    std::vector<std::string> variants;
    for (std::size_t i = 1; i < subtags.size(); ++i) {
        const std::string_view s = subtags[i];
        if (s.size() == 4 && all_of(s, is_letter) && script.empty() && region.empty() && variants.empty()) {
            script = lower_ascii(s);
            script[0] = upper(script[0]);
        } else if (((s.size() == 2 && all_of(s, is_letter)) || (s.size() == 3 && all_of(s, is_digit))) && region.empty() &&
                   variants.empty()) {
            std::transform(s.begin(), s.end(), std::back_inserter(region), upper);
        } else if (all_of(s, is_alnum) && ((s.size() >= 5 && s.size() <= 8) || (s.size() == 4 && is_digit(s[0])))) {
            variants.push_back(lower_ascii(s));
        } else {
            return std::nullopt;
        }
    }
    const std::string lower_modifier = lower_ascii(modifier);
    for (const Modifier& m : known_modifiers) {
        if (lower_modifier != m.gettext) continue;
        if (m.subtag.size() == 4 && script.empty()) script = m.subtag;
        else if (m.subtag.size() > 4) variants.emplace_back(m.subtag);
    }
    std::string tag = primary;
    if (!script.empty()) tag += "-" + script;
    if (!region.empty()) tag += "-" + region;
    for (const std::string& variant : variants) tag += "-" + variant;
    return tag;
}

bool is_right_to_left(std::string_view tag)
{
    const std::string lower_tag = lower_ascii(tag);
    const std::string_view t = lower_tag;
    const std::size_t dash = t.find('-');
    const std::string_view primary = t.substr(0, dash);
    if (dash != std::string_view::npos) {
        const std::string_view next = t.substr(dash + 1, t.find('-', dash + 1) - dash - 1);
        if (next.size() == 4 && all_of(next, is_letter)) return holds(right_to_left_scripts, next);
    }
    return holds(right_to_left_languages, primary);
}

namespace {

struct Edit {
    std::size_t at;
    std::size_t length; // of the bytes replaced; 0 for an insertion
    std::string bytes;
};

// The edit that makes an attribute's value `value`: its value replaced, in its own quoting,
// or "=value" after a name written without one.
Edit set_value(const html::Attribute& attribute, const std::string& value)
{
    if (!attribute.has_value) return {attribute.name.end, 0, "=\"" + value + "\""};
    return {attribute.value.begin, attribute.value.size(), value};
}

// with_page_language in place; false, and `page` as it was, when no <html> or <body> start
// tag stands whole in it.
bool set_page_language(std::string& page, const std::string& tag)
{
    html::TokenizerOptions options;
    options.scripting = false;
    html::Tokenizer tokenizer(page, options);
    html::Token token;
    // A browser gives the page's root the attributes of the first <html> tag, wherever it
    // stands; one after <body> is no page's root as its author wrote it.
    bool found = false;
    while (!found && tokenizer.next(token)) {
        if (token.kind != html::TokenKind::start_tag) continue;
        if (token.name == "body") return true;
        found = token.name == "html";
    }
    if (!found) return false;

    const std::string lower_tag = lower_ascii(tag);
    const bool rtl = is_right_to_left(tag);
    std::vector<Edit> edits;
    std::string added; // attributes the tag lacks, after its name
    const html::Attribute* lang = token.attribute("lang");
    if (!lang)
        added += " lang=\"" + tag + "\"";
    else if (lower_ascii(html::decoded_value(page, *lang)) != lower_tag)
        edits.push_back(set_value(*lang, tag));
    if (const html::Attribute* xml_lang = token.attribute("xml:lang");
        xml_lang && lower_ascii(html::decoded_value(page, *xml_lang)) != lower_tag)
        edits.push_back(set_value(*xml_lang, tag));
    const html::Attribute* dir = token.attribute("dir");
    const std::string said = dir ? lower_ascii(html::decoded_value(page, *dir)) : std::string();
    if (rtl && !dir)
        added += " dir=\"rtl\"";
    else if (rtl && said != "rtl")
        edits.push_back(set_value(*dir, "rtl"));
    else if (!rtl && said == "rtl")
        edits.push_back(set_value(*dir, "ltr"));
    if (!added.empty()) edits.push_back({token.name_bytes.end, 0, added});

    // From the last edit back, so that the places of those before it stay.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const Edit& edit : edits) page.replace(edit.at, edit.length, edit.bytes);
    return true;
}

} // namespace

std::string with_page_language(std::string page, const std::string& tag)
{
    set_page_language(page, tag);
    return page;
}

bool with_page_language_in_head(std::string& head, const std::string& tag) { return set_page_language(head, tag); }

} // namespace detag::po
