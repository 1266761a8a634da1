#include "scanner.h"

#include "run_state.h"

#include <cstring>

namespace detag {

Scanner::Scanner(unsigned char on, unsigned char on2, unsigned char off, ByteWriter& text, ByteWriter* code)
    : text_(text), code_(code)
{
    // Later tests must not override earlier ones: fill from the last test to the first.
    cls_[eol_char] = cr;
    cls_[off] = off_char;
    cls_[quote_char] = quote;
    cls_[hyphen_char] = quote;
    cls_[on] = on_char;
    cls_[on2] = on_char;

    auto& in_text = stop_[static_cast<int>(State::text)];
    auto& in_code = stop_[static_cast<int>(State::code)];
    auto& in_quotes = stop_[static_cast<int>(State::quoted)];
    for (int c = 0; c < 256; ++c) {
        Class k = cls_[c];
        in_text[c] = k == on_char;
        in_code[c] = k == quote || k == off_char || k == cr;
        in_quotes[c] = k == quote || k == cr;
    }
    // A CR that is a custom character enters pieces without a twin in the text: watch it.
    in_code[eol_char] = true;
    in_quotes[eol_char] = true;

    for (int s = 0; s < 3; ++s) {
        int count = 0;
        for (int c = 0; c < 256; ++c) {
            if (stop_[s][c]) {
                ++count;
                single_stop_[s] = c;
            }
        }
        if (count != 1) single_stop_[s] = -1;
    }
}

const unsigned char* Scanner::find_stop(const unsigned char* p, const unsigned char* end) const
{
    int s = static_cast<int>(state_);
    if (single_stop_[s] >= 0) {
        auto* hit = static_cast<const unsigned char*>(std::memchr(p, single_stop_[s], end - p));
        return hit ? hit : end;
    }
    const auto& stop = stop_[s];
    while (p < end && !stop[*p]) ++p;
    return p;
}

void Scanner::scan(const unsigned char* p, const unsigned char* end)
{
    while (p < end) {
        const unsigned char* q = find_stop(p, end);
        if (q > p) ordinary_run(p, q);
        if (q == end) return;
        special(*q);
        p = q + 1;
    }
}

void Scanner::ordinary_run(const unsigned char* begin, const unsigned char* end)
{
    auto size = static_cast<std::size_t>(end - begin);
    if (state_ != State::text) {
        if (code_) code_->put(begin, size);
        return;
    }
    text_.put(begin, size);
    text_ends_with_cr_ = end[-1] == eol_char;
    if (code_ && !text_holds_marker_ && std::memchr(begin, fake_eol_char, size)) text_holds_marker_ = true;
}

// One byte that matters in the current state, by the fixed order of the tests.
void Scanner::special(unsigned char c)
{
    const bool is_cr = c == eol_char;
    switch (state_) {
    case State::text: // only an on-character stops here
        piece_follows_cr_ = text_ends_with_cr_;
        state_ = State::code;
        to_code(c);
        unmirrored_cr_ |= is_cr;
        return;
    case State::code:
    case State::quoted:
        switch (cls_[c]) {
        case quote:
            state_ = state_ == State::code ? State::quoted : State::code;
            to_code(c);
            return;
        case off_char:
            if (state_ == State::quoted) break; // quoted: the off-character is code
            state_ = State::text;
            cr_before_piece_ |= piece_follows_cr_;
            text_ends_with_cr_ = false;
            unmirrored_cr_ |= is_cr;
            if (code_) {
                code_->put(c);
                code_->put(eol_char);
                text_.put(fake_eol_char);
            }
            return;
        case cr:
            piece_holds_cr_ = true;
            if (code_) {
                text_.put(eol_char);
                code_->put(eol_char);
            }
            return;
        case on_char:
        case other:
            break;
        }
        // A plain piece byte; only a CR that is a custom character gets here.
        to_code(c);
        unmirrored_cr_ |= is_cr;
        return;
    }
}

bool Scanner::pair_rebuilds_exactly() const
{
    if (text_holds_marker_ || unmirrored_cr_) return false;
    // Pieces with CRs (or a cut-off piece) make the reader take the CRs before a marker as
    // the piece's own; a text CR standing there would be taken too.
    bool crs_belong_to_pieces = piece_holds_cr_ || state_ != State::text;
    return !(crs_belong_to_pieces && cr_before_piece_);
}

} // namespace detag
