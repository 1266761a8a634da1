#include "scanner.h"

#include "run_state.h"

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

    // A CR is watched even when it is a custom character: it then enters pieces without a
    // twin in the text.
    unsigned char all[ByteSet::max_size];
    int count = 0;
    for (int c = 0; c < 256; ++c) {
        if (cls_[c] != other || c == eol_char) all[count++] = static_cast<unsigned char>(c);
    }
    watched_ = ByteSet(all, count);
}

void Scanner::scan(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* pending = p;
    for (; end - p >= 16; p += 16) {
        for (unsigned mask = watched_.mask16(p); mask != 0; mask &= mask - 1)
            watched(p + __builtin_ctz(mask), pending);
    }
    for (; p < end; ++p) {
        if (watched_.contains(*p)) watched(p, pending);
    }
    if (state_ == State::text)
        send_text(pending, end);
    else
        send_code(pending, end);
}

void Scanner::send_text(const unsigned char* begin, const unsigned char* end)
{
    if (end == begin) return;
    text_.put(begin, static_cast<std::size_t>(end - begin));
    text_ends_with_cr_ = end[-1] == eol_char;
    if (code_ && !text_holds_marker_ && marker_.find(begin, end) != end) text_holds_marker_ = true;
}

// The classification, in the fixed order of its tests. Only a state change moves bytes
// from one output to the other; inside a piece, quotes and CRs leave the run whole.
void Scanner::watched(const unsigned char* at, const unsigned char*& pending)
{
    const unsigned char c = *at;
    const bool is_cr = c == eol_char;
    switch (state_) {
    case State::text:
        if (cls_[c] != on_char) return; // quotes, off-characters and CRs are text here
        send_text(pending, at);
        piece_follows_cr_ = text_ends_with_cr_;
        unmirrored_cr_ |= is_cr;
        state_ = State::code;
        pending = at;
        return;
    case State::code:
    case State::quoted:
        switch (cls_[c]) {
        case quote:
            state_ = state_ == State::code ? State::quoted : State::code;
            return;
        case off_char:
            if (state_ == State::quoted) break;
            send_code(pending, at + 1);
            if (code_) {
                code_->put(eol_char);
                text_.put(fake_eol_char);
            }
            unmirrored_cr_ |= is_cr;
            cr_before_piece_ |= piece_follows_cr_;
            text_ends_with_cr_ = false;
            state_ = State::text;
            pending = at + 1;
            return;
        case cr:
            piece_holds_cr_ = true;
            if (code_) text_.put(eol_char); // the twin of the piece's CR
            return;
        case on_char:
        case other:
            break;
        }
        unmirrored_cr_ |= is_cr; // a CR that is a custom character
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
