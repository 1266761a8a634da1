// SVG and MathML in an HTML document, followed as far as the tokenizer needs them: which start
// tags switch the state (those read by the HTML rules), and where CDATA sections open (where
// the current element is not an HTML one). The elements open since the first svg or math
// start tag are kept with their namespace and whether they are integration points, where the
// tree builder reads start tags by the HTML rules again.
#include "detag/html_tokens.h"

#include "html_bytes.h"
#include "markup_readers.h"

#include <algorithm>
#include <array>

namespace detag::html {
namespace {

enum Space : std::uint8_t { html_space, svg_space, math_space };
enum Integration : std::uint8_t { no_integration, html_integration, mathml_text_integration };

// Start tags that end foreign content as the tree builder's rules for it say.
constexpr std::array<std::string_view, 44> breakouts = {
    "b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed", "h1", "h2",
    "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol", "p", "pre",
    "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul", "var",
};

// HTML elements that never hold content, so they are not kept open.
constexpr std::array<std::string_view, 15> void_elements = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "keygen", "link", "meta", "param", "source", "track", "wbr",
};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool breaks_out(const Token& tag)
{
    if (std::string_view(tag.name) == "font")
        return tag.attribute("color") || tag.attribute("face") || tag.attribute("size");
    return among(breakouts, tag.name);
}

bool html_encoding(std::string_view document, const Token& tag)
{
    const Attribute* encoding = tag.attribute("encoding");
    if (!encoding) return false;
    const std::string value = decode_value(encoding->value.in(document));
    return value.size() == 9 ? holds_ignoring_case(value, 0, "text/html")
                             : value.size() == 21 && holds_ignoring_case(value, 0, "application/xhtml+xml");
}

std::uint8_t integration_of(std::string_view document, const Token& tag, std::uint8_t space)
{
    static constexpr std::array<std::string_view, 3> svg_points = {"foreignobject", "desc", "title"};
    static constexpr std::array<std::string_view, 5> mathml_text = {"mi", "mo", "mn", "ms", "mtext"};
    if (space == svg_space && among(svg_points, tag.name)) return html_integration;
    if (space == math_space && std::string_view(tag.name) == "annotation-xml" && html_encoding(document, tag))
        return html_integration;
    if (space == math_space && among(mathml_text, tag.name)) return mathml_text_integration;
    return no_integration;
}

} // namespace

void Tokenizer::follow_start_tag(Token& tag)
{
    auto& open = open_elements_;
    // Outside foreign content only svg, math and the elements that switch the state count.
    if (options_.switch_states && open.empty() && !steers_states(tag.name_bytes.in(document_))) {
        cdata_sections_ = false;
        return;
    }
    name_tag(document_, tag);
    if (!options_.switch_states) {
        last_start_tag_ = tag.name;
        return;
    }
    const std::string_view name = tag.name;
    if (open.empty() && name != "svg" && name != "math") {
        if (const std::optional<TextState> state = switched_state(name)) {
            state_ = *state;
            last_start_tag_ = tag.name; // the end tag that ends that state is read by it
        }
        cdata_sections_ = false;
        return;
    }
    last_start_tag_ = tag.name;
    bool html_rules = open.empty() || open.back().space == html_space || open.back().integration == html_integration ||
                      (open.back().integration == mathml_text_integration && name != "mglyph" && name != "malignmark") ||
                      (std::string_view(open.back().name) == "annotation-xml" && open.back().space == math_space &&
                       name == "svg");
    if (!html_rules && breaks_out(tag)) {
        while (!open.empty() && open.back().space != html_space && open.back().integration == no_integration) open.pop_back();
        html_rules = true;
    }
    if (!html_rules) {
        if (!tag.self_closing) open.push_back({tag.name, open.back().space, integration_of(document_, tag, open.back().space)});
    } else if (name == "svg" || name == "math") {
        const std::uint8_t space = name == "svg" ? svg_space : math_space;
        if (!tag.self_closing) open.push_back({tag.name, space, no_integration});
    } else if (const std::optional<TextState> state = switched_state(tag.name)) {
        state_ = *state;
    } else if (!open.empty() && !among(void_elements, tag.name)) {
        open.push_back({tag.name, html_space, no_integration});
    }
    cdata_sections_ = !open.empty() && open.back().space != html_space;
}

void Tokenizer::follow_end_tag(Token& tag)
{
    auto& open = open_elements_;
    if (!options_.switch_states || open.empty()) return;
    name_tag(document_, tag);
    if (open.back().space != html_space && (std::string_view(tag.name) == "br" || std::string_view(tag.name) == "p")) {
        while (!open.empty() && open.back().space != html_space && open.back().integration == no_integration) open.pop_back();
    } else {
        const auto match = std::find_if(open.rbegin(), open.rend(), [&](const OpenElement& e) { return e.name == tag.name; });
        if (match != open.rend()) open.erase(std::prev(match.base()), open.end());
    }
    cdata_sections_ = !open.empty() && open.back().space != html_space;
}

} // namespace detag::html
