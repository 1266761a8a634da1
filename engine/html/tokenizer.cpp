// The tokenizer: character data found in bulk (a '<' searched 16 bytes at a time), each markup token
// read by its own reader, and the states that start tags switch on as a browser's tree builder
// switches them (in HTML content: foreign content is followed in foreign_content.cpp).
#include "detag/html_tokens.h"

#include "html_bytes.h"
#include "markup_readers.h"

#include <array>
#include <cstring>

namespace detag::html {
namespace {

struct NamedState {
    std::string_view name;
    TextState state;
};
constexpr std::array<NamedState, 10> switching_elements = {{
    {"script", TextState::script_data},
    {"style", TextState::rawtext},
    {"xmp", TextState::rawtext},
    {"iframe", TextState::rawtext},
    {"noembed", TextState::rawtext},
    {"noframes", TextState::rawtext},
    {"noscript", TextState::rawtext}, // with scripting only
    {"title", TextState::rcdata},
    {"textarea", TextState::rcdata},
    {"plaintext", TextState::plaintext},
}};

// A CDATA section's text from `data_begin` to "]]>" (or the end of the document); returns
// where the section ends.
std::size_t read_cdata_section(std::string_view d, std::size_t data_begin, Token& token)
{
    const std::size_t close = d.find("]]>", data_begin);
    token.kind = TokenKind::text;
    token.text_state = TextState::cdata;
    token.data = {data_begin, close == std::string_view::npos ? d.size() : close};
    return close == std::string_view::npos ? d.size() : close + 3;
}

} // namespace

std::size_t read_markup_token(std::string_view d, std::size_t lt, bool cdata_sections, bool attributes, Token& token)
{
    auto tag = [&](std::size_t name_begin) {
        return attributes ? read_tag(d, name_begin, token) : read_tag_bounds(d, name_begin, token);
    };
    const char c = d[lt + 1];
    std::size_t end = 0;
    if (c == '!') {
        if (d.compare(lt, 4, "<!--") == 0) {
            token.kind = TokenKind::comment;
            end = read_comment(d, lt + 4, token);
        } else if (holds_ignoring_case(d, lt + 2, "doctype")) {
            token.kind = TokenKind::doctype;
            end = read_doctype(d, lt + 9, token);
        } else if (cdata_sections && d.compare(lt, 9, "<![CDATA[") == 0) {
            end = read_cdata_section(d, lt + 9, token);
        } else {
            token.kind = TokenKind::comment;
            end = read_bogus_comment(d, lt + 2, token);
        }
    } else if (c == '?') {
        token.kind = TokenKind::comment;
        end = read_bogus_comment(d, lt + 1, token);
    } else if (c == '/') {
        if (d[lt + 2] == '>') {
            token.kind = TokenKind::ignored; // "</>"
            end = lt + 3;
        } else if (is_ascii_alpha(d[lt + 2])) {
            token.kind = TokenKind::end_tag;
            end = tag(lt + 2);
        } else {
            token.kind = TokenKind::comment;
            end = read_bogus_comment(d, lt + 2, token);
        }
    } else {
        token.kind = TokenKind::start_tag;
        end = tag(lt + 1);
    }
    if (end == cut_off) { // a tag the end of the document cuts off: a browser drops it
        clear_token(token);
        token.kind = TokenKind::ignored;
        end = d.size();
    }
    token.bytes.end = end;
    return end;
}

const Attribute* Token::attribute(std::string_view lower) const
{
    for (const Attribute& a : attributes) {
        if (!a.duplicate && a.lower_name == lower) return &a;
    }
    return nullptr;
}

Tokenizer::Tokenizer(std::string_view document, TokenizerOptions options)
    : document_(document), options_(std::move(options)), state_(options_.initial_state),
      cdata_sections_(options_.cdata_sections)
{
    assign_lower_name(last_start_tag_, options_.last_start_tag);
}

void Tokenizer::set_state(TextState state, std::string_view last_start_tag)
{
    state_ = state;
    assign_lower_name(last_start_tag_, last_start_tag); // compared with lower-cased names
}

void Tokenizer::set_cdata_sections(bool open) { cdata_sections_ = open; }

void Tokenizer::move_to(std::string_view document, std::size_t position)
{
    document_ = document;
    position_ = position;
}

bool Tokenizer::next(Token& token) { return read_next(token, 0); }

bool Tokenizer::next_after(std::size_t limit, Token& token)
{
    for (;;) {
        pass_plain_tags(limit);
        if (!read_next(token, limit)) return false;
        if (token.bytes.end > limit) return true;
    }
}

// Passes over the text and tags that end at or before `limit` in the data state outside
// foreign content, as read_next does but with no token written: such a tag changes nothing
// but for closing CDATA sections, unless its name steers the states. Stops at the first
// other token (a comment, DOCTYPE or a tag that steers), at one that ends past the limit or
// that the document's end cuts, for read_next to read.
void Tokenizer::pass_plain_tags(std::size_t limit)
{
    if (state_ != TextState::data || !open_elements_.empty() || !options_.switch_states) return;
    const std::string_view d = document_;
    std::size_t p = position_;
    for (;;) {
        p = find_first_of3(d, p, '<', '<', '<');
        if (p >= limit || p == d.size()) return; // the text runs on to or past the limit
        if (!opens_markup(d, p)) {
            ++p;
            continue;
        }
        const bool start = is_ascii_alpha(d[p + 1]);
        if (!start && !(d[p + 1] == '/' && is_ascii_alpha(d[p + 2]))) break;
        const std::size_t name_begin = start ? p + 1 : p + 2;
        const std::size_t name_end = tag_name_end(d, name_begin);
        if (name_end == cut_off || (start && steers_states(d.substr(name_begin, name_end - name_begin)))) break;
        const std::size_t end = tag_end(d, name_end);
        if (end == cut_off || end > limit) break;
        if (start) cdata_sections_ = false;
        p = position_ = end;
    }
    position_ = p; // the text before the '<' ends before the limit: read_next would pass it too
}

// The next token; text that ends at or before `pass_text_to` where a markup token follows is
// passed over, and that token given. A tag that ends there too is passed over without the name
// it was read without (but where the name steers the states).
bool Tokenizer::read_next(Token& token, std::size_t pass_text_to)
{
    const std::string_view d = document_;
    if (position_ >= d.size()) return false;
    clear_token(token);
    token.bytes.begin = position_;
    std::size_t text_end = d.size();
    switch (state_) {
    case TextState::data:
        for (std::size_t p = position_;; ++p) {
            p = find_first_of3(d, p, '<', '<', '<');
            if (p == d.size()) break;
            if (opens_markup(d, p)) {
                text_end = p;
                break;
            }
        }
        if (text_end == position_ || (text_end < d.size() && text_end <= pass_text_to)) {
            position_ = text_end;
            token.bytes.begin = text_end;
            read_markup(token);
            if (!options_.attributes && token.bytes.end > pass_text_to) name_tag(document_, token);
            return true;
        }
        break;
    case TextState::rcdata:
    case TextState::rawtext:
    case TextState::script_data: {
        const std::size_t end_tag = state_ == TextState::script_data
                                        ? find_script_end(d, position_, last_start_tag_)
                                        : find_end_tag(d, position_, last_start_tag_);
        if (end_tag == position_ || (end_tag != cut_off && end_tag <= pass_text_to)) {
            position_ = end_tag;
            token.bytes.begin = end_tag;
            read_end_tag_or_text(token, end_tag);
            if (!options_.attributes && token.bytes.end > pass_text_to) name_tag(document_, token);
            return true;
        }
        if (end_tag != cut_off) text_end = end_tag;
        break;
    }
    case TextState::plaintext: break;
    case TextState::cdata: // a CDATA section's text, when it is where reading begins
        token.bytes.end = read_cdata_section(d, position_, token);
        position_ = token.bytes.end;
        state_ = TextState::data;
        return true;
    }
    token.kind = TokenKind::text;
    token.text_state = state_;
    token.bytes.end = text_end;
    token.data = token.bytes;
    position_ = text_end;
    return true;
}

// The end tag that ends RCDATA, RAWTEXT or script data, at `end_tag`.
void Tokenizer::read_end_tag_or_text(Token& token, std::size_t end_tag)
{
    token.kind = TokenKind::end_tag;
    const std::size_t end =
        options_.attributes ? read_tag(document_, end_tag + 2, token) : read_tag_bounds(document_, end_tag + 2, token);
    if (end == cut_off) {
        clear_token(token);
        token.kind = TokenKind::ignored;
        token.bytes.end = document_.size();
    } else {
        token.bytes.end = end;
        follow_end_tag(token);
    }
    state_ = TextState::data;
    position_ = token.bytes.end;
}

// A token that a '<' opens in the data state (text when the document ends inside).
void Tokenizer::read_markup(Token& token)
{
    position_ = read_markup_token(document_, position_, cdata_sections_, options_.attributes, token);
    if (token.kind == TokenKind::start_tag) follow_start_tag(token);
    if (token.kind == TokenKind::end_tag) follow_end_tag(token);
}

// The state that a start tag of this name switches to in HTML content, if any.
std::optional<TextState> Tokenizer::switched_state(std::string_view name) const
{
    for (const NamedState& element : switching_elements) {
        if (name == element.name && (element.name != "noscript" || options_.scripting)) return element.state;
    }
    return std::nullopt;
}

} // namespace detag::html
