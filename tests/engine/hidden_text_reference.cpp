#include "hidden_text_reference.h"

#include "detag/html_tokens.h"
#include "html_bytes.h"

#include <algorithm>

namespace detag {

namespace {

// A piece of the pair: from its '<' to its closing '>' (or the document's end).
struct Piece {
    std::size_t begin = 0, end = 0;
    bool passes_quoted_off = false; // a '>' inside it was quoted
};

// The next piece from `from`, read by the pair's rule: either quote toggles the quoted
// state, and the first '>' outside it closes the piece. False when no piece is left.
bool next_piece(std::string_view document, std::size_t from, Piece& piece)
{
    const std::size_t open = document.find('<', from);
    if (open == std::string_view::npos) return false;
    piece = Piece{open, document.size(), false};
    bool quoted = false;
    for (std::size_t at = open + 1; (at = html::find_first_of3(document, at, '"', '\'', '>')) < document.size(); ++at) {
        if (document[at] != '>') {
            quoted = !quoted;
        } else if (quoted) {
            piece.passes_quoted_off = true;
        } else {
            piece.end = at + 1;
            break;
        }
    }
    return true;
}

// Lines counted in LF from 1, read forward through the document.
class LineCounter {
public:
    explicit LineCounter(std::string_view document) : document_(document) {}
    std::int64_t line_at(std::size_t offset)
    {
        lfs_ += std::count(document_.begin() + static_cast<std::ptrdiff_t>(counted_),
                           document_.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
        counted_ = offset;
        return lfs_ + 1;
    }

private:
    std::string_view document_;
    std::size_t counted_ = 0;
    std::int64_t lfs_ = 0;
};

constexpr std::size_t most_words = 8, most_word_bytes = 80;

// Adds the words of `text` to `words` (blanks between them), up to most_words words and
// most_word_bytes bytes; a control byte shows as '?'. False once `words` is full.
bool add_words(std::string& words, std::size_t& word_count, std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && html::is_tag_space(text[at])) ++at;
        if (at == text.size()) break;
        if (word_count == most_words || words.size() >= most_word_bytes) {
            words += "...";
            return false;
        }
        if (!words.empty()) words += ' ';
        for (; at < text.size() && !html::is_tag_space(text[at]); ++at) {
            if (words.size() >= most_word_bytes && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) break;
            const auto c = static_cast<unsigned char>(text[at]);
            words += (c < 0x20 || c == 0x7F) ? '?' : text[at];
        }
        ++word_count;
        while (at < text.size() && !html::is_tag_space(text[at])) ++at;
    }
    return true;
}

bool shown_text(const html::Token& token)
{
    return token.kind == html::TokenKind::text &&
           (token.text_state == html::TextState::data || token.text_state == html::TextState::rcdata);
}

const char* markup_kind(html::TokenKind kind)
{
    switch (kind) {
    case html::TokenKind::start_tag:
    case html::TokenKind::end_tag: return "tag";
    case html::TokenKind::comment: return "comment";
    case html::TokenKind::doctype: return "DOCTYPE";
    default: return nullptr;
    }
}

} // namespace

HiddenText find_hidden_text_whole(std::string_view document, std::size_t most)
{
    HiddenText found;
    html::Tokenizer tokenizer(document);
    html::Token token;
    bool have = tokenizer.next(token);
    LineCounter lines(document);
    Piece piece;
    for (std::size_t from = 0; have && next_piece(document, from, piece); from = piece.end) {
        if (!piece.passes_quoted_off) continue; // the first '>' a browser could end it at closes it
        while (have && token.bytes.end <= piece.begin) have = tokenizer.next(token);
        if (!have) break;
        // Only where a browser too reads a tag or comment at the '<', ending before the piece.
        const char* kind = markup_kind(token.kind);
        if (token.bytes.begin != piece.begin || kind == nullptr || token.bytes.end >= piece.end) continue;
        const std::size_t browser_end = token.bytes.end;
        std::string words;
        std::size_t word_count = 0;
        bool shown = false, room = true;
        while (have && token.bytes.begin < piece.end) {
            if (shown_text(token)) {
                const std::size_t begin = std::max(token.bytes.begin, browser_end);
                const std::size_t end = std::min(token.bytes.end, piece.end);
                const std::string_view raw = document.substr(begin, end - begin);
                if (std::any_of(raw.begin(), raw.end(), [](char c) { return !html::is_tag_space(c); })) {
                    shown = true;
                    if (found.count < static_cast<std::int64_t>(most) && room)
                        room = add_words(words, word_count, html::decode_text(raw, token.text_state));
                }
            }
            if (token.bytes.end >= piece.end) break; // the next piece may begin inside it
            have = tokenizer.next(token);
        }
        if (!shown) continue;
        if (found.count++ >= static_cast<std::int64_t>(most)) continue;
        HiddenPlace place;
        place.kind = kind;
        place.piece_line = lines.line_at(piece.begin);
        place.browser_line = lines.line_at(browser_end - 1);
        place.end_line = lines.line_at(piece.end - 1);
        place.words = std::move(words);
        found.places.push_back(std::move(place));
    }
    return found;
}

} // namespace detag
