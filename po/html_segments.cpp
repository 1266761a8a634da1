#include "html_segments.h"

#include "attributes.h"
#include "detag/html_tokens.h"
#include "piece_kind.h"
#include "text_forms.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

namespace detag::po {

namespace {

using html::TextState;
using html::Token;
using html::TokenKind;

constexpr std::size_t max_open_elements = 64;

constexpr std::array<std::string_view, 5> readable_names{"alt", "title", "placeholder", "aria-label", "label"};

bool is_blank_or_feed(char c) { return is_blank(c) || c == '\f'; }

// Elements whose raw text is no text for people.
bool is_code_element(std::string_view name) { return name == "script" || name == "style"; }

// Inline elements that hold code (a call, a command, a program's output), which a translator
// usually leaves as it stands. <kbd> and <var> are not among them: key names (Ctrl, Strg)
// and placeholders are translated.
bool holds_code(std::string_view name) { return name == "code" || name == "samp" || name == "tt"; }

std::string lower_ascii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// An attribute's value as a browser reads it, in lower case, for telling its meaning.
std::string lower_value(std::string_view document, const Token& tag, std::string_view name)
{
    const html::Attribute* a = tag.attribute(name);
    return a ? lower_ascii(html::decoded_value(document, *a)) : std::string();
}

// An attribute's value as a browser reads it: its own bytes where they decode to themselves,
// else decoded into `storage`.
std::string_view read_value(std::string_view document, const html::Attribute& a, std::string& storage)
{
    const std::string_view raw = a.value.in(document);
    if (html::value_is_verbatim(raw)) return raw;
    return storage = html::decoded_value(document, a);
}

// Whether `s` in ASCII lower case is `lower`.
bool is_in_lower_case(std::string_view s, std::string_view lower)
{
    return s.size() == lower.size() && std::equal(s.begin(), s.end(), lower.begin(), [](char c, char l) {
               return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == l;
           });
}

// Whether a class attribute's value names `wanted` (in lower case), in any case.
bool holds_class(std::string_view classes, std::string_view wanted)
{
    for (std::size_t at = 0; at < classes.size();) {
        while (at < classes.size() && is_blank_or_feed(classes[at])) ++at;
        std::size_t end = at;
        while (end < classes.size() && !is_blank_or_feed(classes[end])) ++end;
        if (end > at && is_in_lower_case(classes.substr(at, end - at), wanted)) return true;
        at = end;
    }
    return false;
}

// Whether a start tag marks its element not to be translated: translate="no", or the class
// notranslate (the mark of Google's and Sphinx's pages). Asked of every inline start tag:
// the values are read in place, without a copy.
bool marked_untranslatable(std::string_view document, const Token& tag)
{
    std::string storage;
    const html::Attribute* translate = tag.attribute("translate");
    if (translate && is_in_lower_case(read_value(document, *translate, storage), "no")) return true;
    const html::Attribute* classes = tag.attribute("class");
    return classes && holds_class(read_value(document, *classes, storage), "notranslate");
}

bool decodes_references(const Segment& segment, const Part& part)
{
    return part.kind == PartKind::text &&
           (segment.quote != 0 || segment.state == TextState::data || segment.state == TextState::rcdata);
}

// readable_text, without a copy where the part reads as its bytes (in a UTF-8 document, a
// piece, or text without references): else in `storage`.
std::string_view readable_view(const Segment& segment, const Part& part, const Charset& charset, std::string& storage)
{
    if (charset.is_utf8() && (!decodes_references(segment, part) || part.bytes.find('&') == std::string_view::npos))
        return part.bytes;
    storage = readable_text(segment, part, charset);
    return storage;
}

class HtmlWalker {
public:
    HtmlWalker(std::string_view document, const Charset& charset, const SkippedElements& skipped, const SegmentSink& sink)
        : document_(document), charset_(charset), skipped_(skipped), sink_(sink)
    {
    }
    void run();

private:
    void text(const Token& token);
    void tag(const Token& token);
    void pass_untranslated(const Token& token);
    void add(PartKind kind, html::ByteRange range);
    void border();
    void open_block(const Token& tag);
    void add_attributes(const Token& tag);
    void place_attributes_before(const char* at);
    std::optional<Segment> offered_segment(std::vector<Part> parts, std::string label, char quote, bool keeps_whitespace,
                                           TextState state, std::string state_element) const;

    std::string_view document_;
    const Charset& charset_;
    const SkippedElements& skipped_;
    const SegmentSink& sink_; // takes the segments in document order
    std::vector<Part> parts_;
    TextState text_state_ = TextState::data; // of the text in parts_
    std::string text_element_;               // the element whose end tag ends that state
    std::string last_start_tag_;
    bool keeps_whitespace_ = false;
    std::vector<std::string> open_elements_;
    // Attribute segments not yet given to sink_: those after the last text segment's start,
    // which may come before the next one's.
    Segments attribute_segments_;
    std::string untranslated_name_; // the element marked not to translate being passed over
    int untranslated_depth_ = 0;
    // Where that element begins, when it is inline: it becomes one piece of its sentence.
    std::optional<std::size_t> left_out_begin_;
};

void HtmlWalker::add(PartKind kind, html::ByteRange range)
{
    if (range.empty()) return;
    const std::string_view bytes = range.in(document_);
    // The tokenizer may split a run of text: one part, so that its blanks collapse as one.
    if (kind == PartKind::text && !parts_.empty() && parts_.back().kind == PartKind::text &&
        parts_.back().bytes.data() + parts_.back().bytes.size() == bytes.data()) {
        parts_.back().bytes = std::string_view(parts_.back().bytes.data(), parts_.back().bytes.size() + bytes.size());
        return;
    }
    parts_.push_back({kind, bytes});
}

// Comments at a segment's edges stay in the document, as blanks and an enclosing pair do.
bool trim_comments(std::vector<Part>& parts)
{
    bool trimmed = false;
    while (!parts.empty() && parts.front().kind == PartKind::comment) parts.erase(parts.begin()), trimmed = true;
    while (!parts.empty() && parts.back().kind == PartKind::comment) parts.pop_back(), trimmed = true;
    return trimmed;
}

void HtmlWalker::border()
{
    bool inline_code = false;
    for (;;) {
        const bool blanks = trim_blanks(parts_), comments = trim_comments(parts_);
        if (enclosed_by_pair(parts_, MarkupKind::html)) {
            inline_code = inline_code || holds_code(classify_piece(parts_.front().bytes, MarkupKind::html).name);
            parts_.pop_back();
            parts_.erase(parts_.begin());
        } else if (!blanks && !comments) {
            break;
        }
    }
    if (!parts_.empty()) {
        place_attributes_before(parts_.front().bytes.data());
        std::string label = open_elements_.empty() ? "no element" : element_label(MarkupKind::html, open_elements_.back());
        // A copy of its size: parts_ keeps its room for the next segment.
        std::optional<Segment> segment =
            offered_segment(std::vector<Part>(parts_), std::move(label), 0, keeps_whitespace_, text_state_, text_element_);
        if (segment) {
            segment->inline_code = inline_code;
            sink_(std::move(*segment));
        }
    }
    parts_.clear();
    text_state_ = TextState::data;
    text_element_.clear();
}

// Gives sink_ the attribute segments that begin before `at` (all, given null), so that it
// takes every segment in document order without a merge of two lists.
void HtmlWalker::place_attributes_before(const char* at)
{
    auto is_before = [at](const Segment& s) { return !at || s.core.data() < at; };
    const auto end = std::find_if_not(attribute_segments_.begin(), attribute_segments_.end(), is_before);
    for (auto s = attribute_segments_.begin(); s != end; ++s) sink_(std::move(*s));
    attribute_segments_.erase(attribute_segments_.begin(), end);
}

// The segment of these parts, when it is offered.
std::optional<Segment> HtmlWalker::offered_segment(std::vector<Part> parts, std::string label, char quote,
                                                   bool keeps_whitespace, TextState state, std::string state_element) const
{
    const char* begin = parts.front().bytes.data();
    const char* end = parts.back().bytes.data() + parts.back().bytes.size();
    Segment segment{.core = std::string_view(begin, static_cast<std::size_t>(end - begin)),
                    .parts = std::move(parts),
                    .label = std::move(label),
                    .state_element = std::move(state_element),
                    .keeps_whitespace = keeps_whitespace,
                    .quote = quote,
                    .state = state};
    // No control byte but TAB, CR and LF, in its characters (ISO-2022-JP's bytes hold ESC) and
    // in the text its references give; a letter in its text (not in its tags and comments).
    if (charset_.is_utf8() ? has_foreign_control(segment.core) : has_foreign_control(charset_.to_utf8(segment.core).value_or("")))
        return std::nullopt;
    bool letter = false;
    std::string storage;
    for (const Part& part : segment.parts) {
        if (part.kind != PartKind::text) continue;
        const std::string_view text = readable_view(segment, part, charset_, storage);
        // The part's own bytes are the core's, just looked at.
        if (text.data() != part.bytes.data() && has_foreign_control(text)) return std::nullopt;
        letter = letter || has_letter(text, true);
    }
    if (!letter) return std::nullopt;
    return segment;
}

// The elements that stand open, for naming a segment's element: an end tag closes the
// nearest open element of its name and those opened inside it.
void HtmlWalker::open_block(const Token& tag)
{
    if (tag.kind == TokenKind::end_tag) {
        auto open = std::find(open_elements_.rbegin(), open_elements_.rend(), tag.name);
        if (open != open_elements_.rend()) open_elements_.erase(std::next(open).base(), open_elements_.end());
        return;
    }
    if (tag.self_closing || is_void_element(tag.name)) return;
    if (open_elements_.size() == max_open_elements) open_elements_.erase(open_elements_.begin());
    open_elements_.push_back(tag.name);
}

void HtmlWalker::add_attributes(const Token& tag)
{
    const std::string type = lower_value(document_, tag, "type");
    const std::string meta_name = lower_value(document_, tag, "name");
    for (const html::Attribute& a : tag.attributes) {
        if (a.duplicate || a.quote == 0) continue; // an unquoted value cannot take a translation with blanks
        const std::string& name = a.lower_name;
        const bool readable =
            std::find(readable_names.begin(), readable_names.end(), name) != readable_names.end() ||
            (name == "value" && tag.name == "input" && (type == "button" || type == "submit" || type == "reset")) ||
            (name == "content" && tag.name == "meta" && (meta_name == "description" || meta_name == "keywords"));
        if (!readable) continue;
        std::vector<Part> parts{{PartKind::text, a.value.in(document_)}};
        trim_blanks(parts);
        if (parts.empty()) continue;
        std::optional<Segment> segment =
            offered_segment(std::move(parts), "attribute " + name + " of <" + tag.name + ">", a.quote, false, TextState::data, {});
        if (segment) attribute_segments_.push_back(std::move(*segment));
    }
}

void HtmlWalker::text(const Token& token)
{
    switch (token.text_state) {
    case TextState::data:
    case TextState::rcdata:
    case TextState::plaintext: break;
    case TextState::rawtext:
    case TextState::script_data:
        if (is_code_element(last_start_tag_)) return;
        break;
    case TextState::cdata: // a CDATA section in SVG or MathML: its text a segment of its own
        border();
        text_state_ = TextState::cdata;
        text_element_.clear();
        add(PartKind::text, token.data);
        border();
        return;
    }
    text_state_ = token.text_state;
    text_element_ = token.text_state == TextState::data ? std::string() : last_start_tag_;
    add(PartKind::text, token.data);
}

void HtmlWalker::tag(const Token& token)
{
    const bool start = token.kind == TokenKind::start_tag;
    if (start) last_start_tag_ = token.name;
    if (start && left_out(document_, token, skipped_)) {
        // A block element left out ends the segment; an inline one stays in its sentence,
        // whole, as one piece (its attributes are left out with it).
        const bool inline_element = is_inline_element(token.name);
        if (!inline_element) border();
        if (token.self_closing || is_void_element(token.name)) {
            if (inline_element) add(PartKind::left_out, token.bytes);
            return;
        }
        untranslated_name_ = token.name;
        untranslated_depth_ = 1;
        if (inline_element) left_out_begin_ = token.bytes.begin;
        return;
    }
    if (start) add_attributes(token);
    if (is_inline_element(token.name)) {
        add(PartKind::piece, token.bytes);
        return;
    }
    border();
    open_block(token);
    if (keeps_whitespace(MarkupKind::html, token.name)) keeps_whitespace_ = start;
}

// Passes over an element marked not to translate and the elements of its name inside it.
void HtmlWalker::pass_untranslated(const Token& token)
{
    if (token.kind == TokenKind::start_tag) last_start_tag_ = token.name;
    if (token.name != untranslated_name_) return;
    if (token.kind == TokenKind::end_tag)
        --untranslated_depth_;
    else if (token.kind == TokenKind::start_tag && !token.self_closing)
        ++untranslated_depth_;
    if (untranslated_depth_ == 0 && left_out_begin_) {
        add(PartKind::left_out, {*left_out_begin_, token.bytes.end});
        left_out_begin_.reset();
    }
}

void HtmlWalker::run()
{
    html::TokenizerOptions options;
    options.scripting = false; // <noscript> holds markup, for the readers who see it
    html::Tokenizer tokenizer(document_, options);
    Token token;
    while (tokenizer.next(token)) {
        if (untranslated_depth_ > 0) {
            pass_untranslated(token);
            continue;
        }
        switch (token.kind) {
        case TokenKind::text: text(token); break;
        case TokenKind::start_tag:
        case TokenKind::end_tag: tag(token); break;
        case TokenKind::comment: add(PartKind::comment, token.bytes); break;
        case TokenKind::ignored:
            // "</>" stays in a sentence, as a comment does; a tag the document's end cuts off ends it.
            if (token.bytes.in(document_) == "</>")
                add(PartKind::comment, token.bytes);
            else
                border();
            break;
        case TokenKind::doctype: border(); break;
        }
    }
    // An inline element left out that the document's end leaves open was never added: its
    // sentence ends where it begins.
    border();
    place_attributes_before(nullptr);
}

} // namespace

bool left_out(std::string_view document, const Token& start_tag, const SkippedElements& skipped)
{
    return marked_untranslatable(document, start_tag) || is_skipped(skipped, start_tag.name);
}

void html_segments(std::string_view document, const Charset& charset, const SkippedElements& skipped,
                   const SegmentSink& sink)
{
    // A byte order mark is no text, for a browser either.
    if (charset.is_utf8() && document.substr(0, 3) == "\xEF\xBB\xBF") document.remove_prefix(3);
    HtmlWalker(document, charset, skipped, sink).run();
}

std::string readable_text(const Segment& segment, const Part& part, const Charset& charset)
{
    std::string utf8 = charset.to_utf8(part.bytes).value_or("");
    return decodes_references(segment, part) ? decoded_references(utf8, segment.quote != 0) : utf8;
}

std::string html_entry_text(const Segment& segment, const Charset& charset)
{
    std::string text, storage;
    text.reserve(segment.core.size());
    for (const Part& part : segment.parts) {
        const std::string_view readable = readable_view(segment, part, charset, storage);
        if (part.kind == PartKind::text && segment.keeps_whitespace)
            append_verbatim(text, readable);
        else
            append_collapsed(text, readable);
    }
    return text;
}

std::string decoded_references(std::string_view utf8, bool in_attribute)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t amp = utf8.find('&', at);
        if (amp == std::string_view::npos) {
            out += utf8.substr(at);
            break;
        }
        out += utf8.substr(at, amp - at);
        const html::CharacterReference reference = html::read_reference(utf8, amp, in_attribute);
        const bool markup_character =
            reference.second == 0 && (reference.first == '<' || reference.first == '>' || reference.first == '&');
        if (reference.length == 0 || markup_character) {
            const std::size_t length = std::max<std::size_t>(reference.length, 1);
            out += utf8.substr(amp, length);
            at = amp + length;
            continue;
        }
        html::append_utf8(out, reference.first);
        if (reference.second != 0) html::append_utf8(out, reference.second);
        at = amp + reference.length;
    }
    return out;
}

} // namespace detag::po
