// HTML read as a browser's tokenizer reads it: tags with their attributes, comments, DOCTYPE
// and character data, in the states that the element names switch on (RCDATA for title and
// textarea, RAWTEXT for style and its kind, script data, PLAINTEXT, CDATA sections in SVG
// and MathML), following the WHATWG HTML tokenizer state by state.
//
// Every token carries its exact byte range in the document: the tokens tile the document,
// so concatenating the bytes of every token gives it back byte for byte. The input is bytes
// of UTF-8 or any ASCII-compatible charset; only ASCII bytes steer the tokenizer. Nothing is
// decoded while tokenizing: character references, line ends (CR LF and a lone CR read as
// LF) and NULs are decoded on demand by the functions at the end, as the token's state
// says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace detag::html {

// Offsets into the document, `begin` included, `end` excluded.
struct ByteRange {
    std::size_t begin = 0;
    std::size_t end = 0;

    std::size_t size() const { return end - begin; }
    bool empty() const { return begin == end; }
    std::string_view in(std::string_view document) const { return document.substr(begin, end - begin); }
    bool operator==(const ByteRange&) const = default;
};

enum class TokenKind : std::uint8_t {
    doctype,
    start_tag,
    end_tag,
    comment, // also bogus comments: <!x>, <?x>, </ x>, <![CDATA[x]]> outside SVG and MathML
    text,
    ignored, // bytes that give no token: "</>", and a tag that the end of the document cuts off
};

// The tokenizer's states that hold character data; a text token's state tells how its bytes
// decode.
enum class TextState : std::uint8_t {
    data,        // references decoded; a NUL stays U+0000
    rcdata,      // title, textarea: references decoded; a NUL reads as U+FFFD
    rawtext,     // style, xmp, iframe, noembed, noframes, noscript: no references; NUL U+FFFD
    script_data, // script (its escaped and double-escaped states too): as rawtext
    plaintext,   // everything after <plaintext>: as rawtext
    cdata,       // a CDATA section in SVG or MathML: nothing decoded but line ends
};

struct Attribute {
    ByteRange name;           // the name as written
    ByteRange value;          // without its quotes; empty when the attribute has no value
    char quote = 0;           // '"', '\'' or 0 (unquoted or no value)
    bool has_value = false;   // an '=' was written
    bool duplicate = false;   // a name the tag already has: a browser drops this attribute
    std::string lower_name;   // ASCII lower-cased, a NUL read as U+FFFD
};

struct Doctype {
    bool has_name = false; // the name is Token::name
    std::optional<std::string> public_id;
    std::optional<std::string> system_id;
    bool force_quirks = false;
};

struct Token {
    TokenKind kind = TokenKind::text;
    ByteRange bytes;           // the whole token
    std::string name;          // tags: ASCII lower-cased (NUL read as U+FFFD); doctype: its name
    ByteRange name_bytes;      // tags and doctype: the name as written
    std::vector<Attribute> attributes; // tags, in document order (end tags may have some too)
    bool self_closing = false; // tags: written "/>"
    ByteRange data;            // text: the characters (a CDATA section's without "<![CDATA["
                               // and "]]>"); comment: between "<!--" and "-->" (or the bogus
                               // comment's text); empty otherwise
    TextState text_state = TextState::data; // text: the state it was read in
    Doctype doctype;           // doctype only

    // The attribute a browser keeps under `lower_name`, or nothing.
    const Attribute* attribute(std::string_view lower_name) const;
};

struct TokenizerOptions {
    // Start tags switch the state as a browser's tree builder does in HTML content: script to
    // script data; style, xmp, iframe, noembed, noframes (and noscript with `scripting`) to
    // RAWTEXT; title and textarea to RCDATA; plaintext to PLAINTEXT. svg and math start
    // foreign content, where nothing switches and CDATA sections hold text, until their end
    // tag or a tag that breaks out of it; inside its HTML integration points (SVG's
    // foreignObject, desc and title, MathML's text elements and annotation-xml for HTML)
    // start tags switch again. Off: the state changes only by set_state.
    bool switch_states = true;
    bool scripting = true; // noscript holds raw text, as in a browser that runs scripts
    TextState initial_state = TextState::data;
    std::string last_start_tag;  // the start tag whose end tag ends the initial state
    bool cdata_sections = false; // "<![CDATA[" opens a CDATA section (foreign content)
    // Off: tags come without their attributes (but font and annotation-xml, whose attributes
    // steer foreign content), for a reader that wants only where the tokens lie and their
    // states, and reads them a little faster so.
    bool attributes = true;
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view document, TokenizerOptions options = {});

    // The next token into `token` (its strings and list reuse their memory); false at the end
    // of the document. A text token is a run of character data in one state; the tokenizer
    // may split a run (never inside a reference or a CR LF), so readers join adjacent text
    // tokens. A newline right after <pre>, <listing> or <textarea>, which a browser's tree
    // builder drops, is text here. A '<' or '&' that opens nothing is text.
    bool next(Token& token);
    // The first token that ends after `limit` (an offset in the document), as next() would
    // give it after the tokens before it, which are read and passed over; false at the end of
    // the document. For a reader that wants to be at a place further on, and reads it faster so.
    bool next_after(std::size_t limit, Token& token);

    // For a reader with its own tree builder: the state the next token is read in, and the
    // start tag whose end tag ends it.
    void set_state(TextState state, std::string_view last_start_tag = {});
    void set_cdata_sections(bool open);
    TextState state() const { return state_; }
    std::size_t position() const { return position_; }

    // For a reader that holds a window of a longer input and moves it on: goes on reading in
    // `document` at `position`, where it holds the byte to read next, in the same state and
    // with the same elements open. The window's end is read as the input's end.
    void move_to(std::string_view document, std::size_t position);

private:
    std::string_view document_;
    TokenizerOptions options_;
    std::size_t position_ = 0;
    TextState state_ = TextState::data;
    std::string last_start_tag_;
    bool cdata_sections_ = false;
    // The elements open since the first svg or math start tag, as far as foreign content
    // needs them (when switch_states).
    struct OpenElement {
        std::string name;
        std::uint8_t space;       // HTML, SVG, MathML
        std::uint8_t integration; // none, an HTML integration point, a MathML text one
    };
    std::vector<OpenElement> open_elements_;

    bool read_next(Token& token, std::size_t pass_text_to);
    void pass_plain_tags(std::size_t limit);
    void read_markup(Token& token);
    void read_end_tag_or_text(Token& token, std::size_t end_tag);
    void follow_start_tag(Token& token);
    void follow_end_tag(Token& token);
    std::optional<TextState> switched_state(std::string_view name) const;
};

// ---- Decoding -------------------------------------------------------------------------

// A character reference read at an '&': `length` bytes from the '&' (0 when the '&' opens no
// reference and is text), giving one or two code points (`second` is 0 when one).
struct CharacterReference {
    std::size_t length = 0;
    char32_t first = 0;
    char32_t second = 0;
};
// `in_attribute`: a named reference without ';' followed by '=' or an ASCII letter or digit
// is not a reference in an attribute value. Numeric references follow the standard's rules:
// 0x80-0x9F read as windows-1252 does, NUL, surrogates and values past U+10FFFF as U+FFFD.
CharacterReference read_reference(std::string_view text, std::size_t ampersand, bool in_attribute);

// The characters of a text token, attribute value or comment: references decoded where the
// state allows (their characters written as UTF-8, whatever the document's charset; the
// other bytes are kept as they are), CR LF and a lone CR as LF, NUL as the state says
// (comments and attribute values: U+FFFD).
std::string decode_text(std::string_view raw, TextState state);
std::string decode_value(std::string_view raw);
std::string decode_comment(std::string_view raw);
// Only the references (and nothing else) decoded.
std::string decode_references(std::string_view raw, bool in_attribute);

// The characters of a text or comment token (empty for other kinds), an attribute's value.
std::string decoded_text(std::string_view document, const Token& token);
std::string decoded_value(std::string_view document, const Attribute& attribute);

// Whether the bytes decode to themselves (no reference, no CR, no NUL that changes), so that
// text left as it is can keep its own bytes.
bool text_is_verbatim(std::string_view raw, TextState state);
bool value_is_verbatim(std::string_view raw);

// Appends a code point as UTF-8 (lone surrogates as their three bytes).
void append_utf8(std::string& out, char32_t code_point);

} // namespace detag::html
