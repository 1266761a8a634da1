// The HTML tokenizer on random documents. The first byte chooses the options (states switched
// by start tags or not, scripting, the initial state, CDATA sections); the rest is the
// document. The tokens must tile the document, every range must lie inside its token, and
// decoding anything must not fail, and change the bytes exactly when they are not verbatim.
// Read again without the attributes, the tokens must be the same (kinds, bytes, names,
// states), and so must those from the one next_after gives on, at a limit the last byte
// chooses.
#include "detag/html_tokens.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace detag::html;

void check(bool condition)
{
    if (!condition) std::abort();
}

bool inside(ByteRange inner, ByteRange outer) { return outer.begin <= inner.begin && inner.begin <= inner.end && inner.end <= outer.end; }

bool same_bounds(const Token& a, const Token& b)
{
    return a.kind == b.kind && a.bytes == b.bytes && a.name == b.name && a.self_closing == b.self_closing &&
           a.text_state == b.text_state;
}

// The tokens without their attributes, whole and from `limit` on, against `all`.
void check_bounds(std::string_view document, TokenizerOptions options, const std::vector<Token>& all,
                  std::size_t limit)
{
    options.attributes = false;
    Tokenizer whole(document, options);
    Token t;
    for (const Token& expected : all) check(whole.next(t) && same_bounds(t, expected));
    check(!whole.next(t));
    Tokenizer passing(document, options);
    std::size_t i = 0;
    while (i < all.size() && all[i].bytes.end <= limit) ++i;
    check(passing.next_after(limit, t) == (i < all.size()));
    for (; i < all.size(); ++i) {
        check(same_bounds(t, all[i]));
        check(passing.next(t) == (i + 1 < all.size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const unsigned choice = data[0];
    const std::string_view document(reinterpret_cast<const char*>(data + 1), size - 1);
    TokenizerOptions options;
    options.switch_states = (choice & 1) == 0;
    options.scripting = (choice & 2) == 0;
    options.cdata_sections = (choice & 4) != 0;
    options.initial_state = static_cast<TextState>(((choice >> 3) & 7) % 6);
    options.last_start_tag = (choice & 0x40) ? "script" : "title";
    Tokenizer tokenizer(document, options);
    Token t;
    std::size_t at = 0;
    std::vector<Token> all;
    while (tokenizer.next(t)) {
        all.push_back(t);
        check(t.bytes.begin == at && t.bytes.end > at && t.bytes.end <= document.size());
        at = t.bytes.end;
        check(inside(t.name_bytes, t.bytes) || t.name_bytes.empty());
        check(inside(t.data, t.bytes) || (t.data.empty() && t.kind != TokenKind::text));
        for (const Attribute& a : t.attributes) {
            check(inside(a.name, t.bytes) && inside(a.value, t.bytes) && a.name.end <= a.value.begin);
            const std::string value = decoded_value(document, a);
            check(value_is_verbatim(a.value.in(document)) == (value == a.value.in(document)));
        }
        if (t.kind == TokenKind::text) {
            const std::string text = decoded_text(document, t);
            check(text_is_verbatim(t.data.in(document), t.text_state) == (text == t.data.in(document)));
        } else if (t.kind == TokenKind::comment) {
            (void)decoded_text(document, t);
        }
        (void)decode_references(t.bytes.in(document), (choice & 0x80) != 0);
    }
    check(at == document.size());
    const std::size_t limit = document.empty() ? 0 : static_cast<unsigned char>(document.back()) * document.size() / 255;
    check_bounds(document, options, all, limit);
    return 0;
}
