#include "hidden_text.h"

#include "detag/html_tokens.h"
#include "html_bytes.h"
#include "markup_readers.h"

#include "detag/system.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace detag {

namespace {

// How far past a text token's end the tokenizer looks before it ends the token there (the
// "</textarea" after a '<'), with room to spare: nearer to a window's end, a text token is
// read again with more of the source behind it.
constexpr std::size_t lookahead = 32;

// A window of the source: its bytes from offset() on, in a buffer that advance() moves on.
class SourceWindow {
public:
    SourceWindow(int fd, std::int64_t length, std::size_t capacity)
        : fd_(fd), length_(length), buffer_(capacity, '\0')
    {
    }

    std::string_view bytes() const { return {buffer_.data(), size_}; }
    std::int64_t offset() const { return offset_; }
    std::int64_t end() const { return offset_ + static_cast<std::int64_t>(size_); }
    bool at_end() const { return end() == length_; }
    std::size_t capacity() const { return buffer_.size(); }
    const std::string& failure() const { return failure_; }
    // Where `at`, a file offset the window holds, lies in bytes().
    std::size_t index(std::int64_t at) const { return static_cast<std::size_t>(at - offset_); }

    // Keeps the bytes from `keep` (in the window, or past it: then none) and reads on until
    // the window holds `fill` bytes (at most the buffer's size) or the source ends. False
    // when the source cannot be read there.
    bool advance(std::int64_t keep, std::size_t fill = static_cast<std::size_t>(-1))
    {
        const std::size_t kept = keep < end() ? size_ - index(keep) : 0;
        std::memmove(buffer_.data(), buffer_.data() + (size_ - kept), kept);
        offset_ = keep;
        size_ = kept;
        fill = std::min(fill, buffer_.size());
        while (size_ < fill && !at_end()) {
            const std::size_t want = std::min(fill - size_, static_cast<std::size_t>(length_ - end()));
            const ssize_t n = ::pread(fd_, buffer_.data() + size_, want, static_cast<off_t>(end()));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                failure_ = n < 0 ? error_reason(errno) : std::string("it became shorter");
                return false;
            }
            size_ += static_cast<std::size_t>(n);
        }
        return true;
    }

    void grow() { buffer_.resize(buffer_.size() * 2); }

private:
    int fd_;
    std::int64_t length_;
    std::string buffer_;
    std::int64_t offset_ = 0;
    std::size_t size_ = 0;
    std::string failure_;
};

// A piece of the pair: from its '<' to its closing '>' (or the document's end).
struct Piece {
    std::int64_t begin = 0, end = 0;
    bool passes_quoted_off = false; // a '>' inside it was quoted
};

// The pieces of the source, read by the pair's rule: either quote toggles the quoted state,
// and the first '>' outside it closes the piece.
class PieceReader {
public:
    PieceReader(int fd, std::int64_t length, std::size_t capacity) : window_(fd, length, capacity) {}

    bool start() { return window_.advance(0); }
    bool failed() const { return !window_.failure().empty(); }
    const std::string& failure() const { return window_.failure(); }

    // The next piece from `from` on (a file offset the window holds). False when no piece is
    // left, or the source cannot be read.
    bool next(std::int64_t from, Piece& piece)
    {
        for (;;) { // to the '<'
            const std::size_t open = window_.bytes().find('<', window_.index(from));
            if (open != std::string_view::npos) {
                piece = Piece{window_.offset() + static_cast<std::int64_t>(open), 0, false};
                break;
            }
            if (window_.at_end()) return false;
            from = window_.end();
            if (!window_.advance(from)) return false;
        }
        return read_on(piece);
    }

    // The piece whose '<' is at `begin`, a file offset at or after the pieces read before.
    // A piece past the window is read with a read of a few pages, which the reading of a
    // long piece makes the buffer's whole size.
    bool piece_at(std::int64_t begin, Piece& piece)
    {
        constexpr std::size_t far_read = 4096;
        if (begin >= window_.end() && !window_.advance(begin, far_read)) return false;
        piece = Piece{begin, 0, false};
        return read_on(piece);
    }

    // Whether the tag or comment that a browser reads at the piece's '<', read as in the data
    // state, ends with the piece or after it, or is no tag or comment at all. Then the piece
    // hides nothing, whatever came before it: read in another state (script, RAWTEXT, a CDATA
    // section) or inside another token, the '<' opens no token of its own; read in the data
    // state, it opens this one. False also when the piece is too long for the window.
    bool hides_nothing(const Piece& piece, html::Token& scratch)
    {
        if (!holds_piece(piece)) {
            if (piece.begin < window_.offset() || keep_from(piece.begin) != piece.begin) return false;
            if (!window_.advance(piece.begin) || !holds_piece(piece)) return false;
        }
        const std::string_view from_piece = window_.bytes().substr(window_.index(piece.begin));
        if (!html::opens_markup(from_piece, 0)) return true;
        html::clear_token(scratch);
        scratch.bytes.begin = 0;
        html::read_markup_token(from_piece, 0, false, false, scratch);
        const bool markup = scratch.kind == html::TokenKind::start_tag || scratch.kind == html::TokenKind::end_tag ||
                            scratch.kind == html::TokenKind::comment || scratch.kind == html::TokenKind::doctype;
        return !markup || static_cast<std::int64_t>(scratch.bytes.end) >= piece.end - piece.begin;
    }

private:
    SourceWindow window_;

    // Reads `piece` from its '<' (a file offset the window holds) to its end.
    bool read_on(Piece& piece)
    {
        bool quoted = false;
        std::int64_t at = piece.begin + 1;
        for (;;) {
            const std::string_view bytes = window_.bytes();
            for (std::size_t p = window_.index(at); (p = html::find_first_of3(bytes, p, '"', '\'', '>')) < bytes.size(); ++p) {
                if (bytes[p] != '>') {
                    quoted = !quoted;
                } else if (quoted) {
                    piece.passes_quoted_off = true;
                } else {
                    piece.end = window_.offset() + static_cast<std::int64_t>(p) + 1;
                    return true;
                }
            }
            at = window_.end();
            if (window_.at_end()) {
                piece.end = at;
                return true;
            }
            if (!window_.advance(keep_from(piece.begin))) return false;
        }
    }

    // The window keeps a piece's bytes from its '<' while they fill at most half of it.
    std::int64_t keep_from(std::int64_t begin) const
    {
        return window_.end() - begin <= static_cast<std::int64_t>(window_.capacity() / 2) ? begin : window_.end();
    }
    bool holds_piece(const Piece& piece) const
    {
        return window_.offset() <= piece.begin &&
               (window_.at_end() || window_.end() >= piece.end + static_cast<std::int64_t>(lookahead));
    }
};

// A token of the browser's reading, at its offsets in the source.
struct SourceToken {
    html::TokenKind kind = html::TokenKind::text;
    html::TextState text_state = html::TextState::data;
    std::int64_t begin = 0, end = 0;
};

// A browser's reading of the source from its start, through a window that moves on. Text is
// given in parts where the window cuts it (in the states whose end a part does not change:
// not script data, with its escapes); a tag, comment or script that the window's end cuts
// is read again with the window moved to its start, grown when it fills half of it.
class BrowserReading {
public:
    BrowserReading(int fd, std::int64_t length, std::size_t capacity)
        : window_(fd, length, capacity), tokenizer_(std::string_view{}, bounds_only())
    {
    }

    // The tokens' bounds and states are all the reading looks at.
    static html::TokenizerOptions bounds_only()
    {
        html::TokenizerOptions options;
        options.attributes = false;
        return options;
    }

    bool start()
    {
        if (!window_.advance(0)) return false;
        tokenizer_.move_to(window_.bytes(), 0);
        return true;
    }
    const std::string& failure() const { return window_.failure(); }

    const SourceToken& token() const { return current_; }
    // Bytes of the current token (from `begin` to `end`, file offsets), until the next call.
    std::string_view bytes(std::int64_t begin, std::int64_t end) const
    {
        return window_.bytes().substr(window_.index(begin), static_cast<std::size_t>(end - begin));
    }

    // The next token, or part of a text token. `words_wanted`: a part ends after a blank, so
    // that no word is cut in two. `after`: the tokens that end at or before this offset may be
    // passed over. False at the end of the source, or when it cannot be read.
    bool next(bool words_wanted, std::int64_t after = 0)
    {
        for (;;) {
            if (!read_token(after)) {
                if (window_.at_end() || !move_window(window_.end())) return false;
                continue;
            }
            const std::size_t size = window_.bytes().size();
            const bool tag = token_.kind == html::TokenKind::start_tag || token_.kind == html::TokenKind::end_tag;
            const bool cut = !window_.at_end() && !tag &&
                             (token_.bytes.end == size ||
                              (token_.kind == html::TokenKind::text && token_.bytes.end + lookahead > size));
            if (!cut) {
                take(token_.bytes.end);
                return true;
            }
            // A tag is never cut (the window's end cuts it into an ignored token) and a cut token
            // changes no state, but for an end tag of RCDATA or RAWTEXT, after which the data
            // state reads the same end tag again.
            if (token_.kind == html::TokenKind::text && token_.text_state != html::TextState::script_data &&
                token_.text_state != html::TextState::cdata) {
                const std::size_t part_end = text_part_end(words_wanted);
                if (part_end > token_.bytes.begin) {
                    take(part_end);
                    tokenizer_.move_to(window_.bytes(), part_end);
                    return true;
                }
            }
            const std::int64_t token_begin = window_.offset() + static_cast<std::int64_t>(token_.bytes.begin);
            if (!move_window(token_begin)) return false;
        }
    }

private:
    SourceWindow window_;
    html::Tokenizer tokenizer_;
    html::Token token_;
    SourceToken current_;

    // The tokenizer's next token; those that end at or before `after` are passed over, as far
    // as the window settles them: a token within `lookahead` of the window's end may be cut.
    bool read_token(std::int64_t after)
    {
        const std::size_t size = window_.bytes().size();
        const std::size_t settled = window_.at_end() ? size : size - std::min(size, lookahead);
        const std::size_t limit = after > window_.offset() ? std::min(window_.index(after), settled) : 0;
        return limit > tokenizer_.position() ? tokenizer_.next_after(limit, token_) : tokenizer_.next(token_);
    }

    void take(std::size_t end)
    {
        current_.kind = token_.kind;
        current_.text_state = token_.text_state;
        current_.begin = window_.offset() + static_cast<std::int64_t>(token_.bytes.begin);
        current_.end = window_.offset() + static_cast<std::int64_t>(end);
    }

    // Where a part of the cut text token ends: before the bytes the tokenizer may still look
    // at, and after a blank when words are wanted; the token's start when there is none.
    std::size_t text_part_end(bool words_wanted) const
    {
        const std::size_t limit = window_.bytes().size() - lookahead;
        if (limit <= token_.bytes.begin || !words_wanted) return std::max(limit, token_.bytes.begin);
        const std::string_view bytes = window_.bytes();
        for (std::size_t p = limit; p > token_.bytes.begin; --p) {
            if (html::is_tag_space(bytes[p - 1])) return p;
        }
        return token_.bytes.begin;
    }

    // Moves the window to `keep` and the tokenizer with it; the window grows when what it
    // keeps fills half of it, so that a long token is read again only a few times.
    bool move_window(std::int64_t keep)
    {
        if (window_.end() - keep > static_cast<std::int64_t>(window_.capacity() / 2)) window_.grow();
        if (!window_.advance(keep)) return false;
        tokenizer_.move_to(window_.bytes(), 0);
        return true;
    }
};

// Lines counted in LF from 1, read forward through the source.
class LineCounter {
public:
    LineCounter(int fd, std::int64_t length, std::size_t capacity) : window_(fd, length, capacity) {}

    // The line of `offset`, at or after the one asked before; nothing when the source cannot
    // be read.
    std::optional<std::int64_t> line_at(std::int64_t offset)
    {
        while (counted_ < offset) {
            if (counted_ == window_.end() && !window_.advance(counted_)) return std::nullopt;
            const std::int64_t to = std::min(offset, window_.end());
            const std::string_view bytes = window_.bytes();
            lfs_ += std::count(bytes.begin() + static_cast<std::ptrdiff_t>(window_.index(counted_)),
                               bytes.begin() + static_cast<std::ptrdiff_t>(window_.index(to)), '\n');
            counted_ = to;
        }
        return lfs_ + 1;
    }
    const std::string& failure() const { return window_.failure(); }

private:
    SourceWindow window_;
    std::int64_t counted_ = 0;
    std::int64_t lfs_ = 0;
};

constexpr std::size_t most_place_notes = 20;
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

bool shown_text(const SourceToken& token)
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

HiddenTextReading find_hidden_text(int source_fd, std::int64_t length, std::size_t most, std::size_t buffer_bytes)
{
    return find_hidden_text(source_fd, length, most, buffer_bytes, nullptr);
}

HiddenTextReading find_hidden_text(int source_fd, std::int64_t length, std::size_t most, std::size_t buffer_bytes,
                                   const FlaggedPieces* flagged)
{
    if (flagged != nullptr && flagged->overflowed) flagged = nullptr;
    buffer_bytes = std::max(buffer_bytes, 4 * lookahead);
    HiddenTextReading reading;
    HiddenText& found = reading.hidden;
    PieceReader pieces(source_fd, length, buffer_bytes);
    LineCounter lines(source_fd, length, buffer_bytes);
    // Started at the first piece whose first tag or comment may end before it.
    std::optional<BrowserReading> browser;
    html::Token scratch;
    // Every piece, or only the flagged ones: the others are passed over below in any case.
    std::size_t next_flagged = 0;
    auto next_piece = [&](std::int64_t from, Piece& piece) {
        if (flagged == nullptr) return pieces.next(from, piece);
        return next_flagged < flagged->starts.size() && pieces.piece_at(flagged->starts[next_flagged++], piece);
    };
    bool have = flagged != nullptr || pieces.start();
    Piece piece;
    for (std::int64_t from = 0; have && next_piece(from, piece); from = piece.end) {
        if (!piece.passes_quoted_off) continue; // the first '>' a browser could end it at closes it
        if (pieces.hides_nothing(piece, scratch)) continue;
        if (pieces.failed()) break;
        if (!browser) {
            browser.emplace(source_fd, length, buffer_bytes);
            have = browser->start() && browser->next(false);
        }
        while (have && browser->token().end <= piece.begin) have = browser->next(false, piece.begin);
        if (!have) break;
        // Only where a browser too reads a tag or comment at the '<', ending before the piece.
        const char* kind = markup_kind(browser->token().kind);
        if (browser->token().begin != piece.begin || kind == nullptr || browser->token().end >= piece.end) continue;
        const std::int64_t browser_end = browser->token().end;
        std::string words;
        std::size_t word_count = 0;
        bool shown = false, room = true;
        while (have && browser->token().begin < piece.end) {
            const SourceToken& token = browser->token();
            if (shown_text(token)) {
                const std::int64_t begin = std::max(token.begin, browser_end);
                const std::int64_t end = std::min(token.end, piece.end);
                const std::string_view raw = browser->bytes(begin, end);
                if (std::any_of(raw.begin(), raw.end(), [](char c) { return !html::is_tag_space(c); })) {
                    shown = true;
                    if (found.count < static_cast<std::int64_t>(most) && room)
                        room = add_words(words, word_count, html::decode_text(raw, token.text_state));
                }
            }
            if (token.end >= piece.end) break; // the next piece may begin inside it
            have = browser->next(found.count < static_cast<std::int64_t>(most) && room);
        }
        if (!shown) continue;
        if (found.count++ >= static_cast<std::int64_t>(most)) continue;
        HiddenPlace place;
        place.kind = kind;
        const auto piece_line = lines.line_at(piece.begin);
        const auto browser_line = piece_line ? lines.line_at(browser_end - 1) : std::nullopt;
        const auto end_line = browser_line ? lines.line_at(piece.end - 1) : std::nullopt;
        if (!end_line) break;
        place.piece_line = *piece_line;
        place.browser_line = *browser_line;
        place.end_line = *end_line;
        place.words = std::move(words);
        found.places.push_back(std::move(place));
    }
    for (const std::string* failure : {&pieces.failure(), browser ? &browser->failure() : nullptr, &lines.failure()}) {
        if (failure != nullptr && !failure->empty()) {
            reading.read = false;
            reading.failure = *failure;
            break;
        }
    }
    return reading;
}

void warn_of_hidden_text(int source_fd, std::int64_t length, const FlaggedPieces& flagged, const std::string& source_name,
                         EngineReports& reports)
{
    const HiddenTextReading reading =
        find_hidden_text(source_fd, length, most_place_notes, hidden_text_buffer_bytes, &flagged);
    if (!reading.read) {
        reports.note(source_name + " could not be read again to find text hidden in its pieces: " + reading.failure);
        return;
    }
    const HiddenText& hidden = reading.hidden;
    if (hidden.count == 0) return;
    reports.warning(source_name + " has text inside pieces of its code file");
    for (const HiddenPlace& place : hidden.places) {
        reports.note("line " + std::to_string(place.piece_line) + " of " + source_name + ": a browser ends the " +
                     place.kind + " begun there on line " + std::to_string(place.browser_line) +
                     ", but its piece runs on to line " + std::to_string(place.end_line) + " and hides \"" +
                     place.words + "\"");
    }
    if (hidden.count > static_cast<std::int64_t>(hidden.places.size()))
        reports.note(std::to_string(hidden.count - static_cast<std::int64_t>(hidden.places.size())) +
                     " more places of " + source_name + " hide text in pieces");
    reports.note("a quote character inside a tag or comment runs its piece on to the next '>' after a closing "
                 "quote; to translate " + source_name + ", use detag-po, which reads it as a browser does");
}

} // namespace detag
