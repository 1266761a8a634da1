#include "scanner.h"

#include "byte_search.h"
#include "run_state.h"

#include <bit>

namespace detag {

Scanner::Scanner(unsigned char on, unsigned char on2, unsigned char off, ByteWriter& text, ByteWriter* code)
    : on_(on), on2_(on2), off_(off), text_(text), code_(code)
{
    // Later tests must not override earlier ones: fill from the last test to the first.
    cls_[eol_char] = cr;
    cls_[off] = off_char;
    cls_[quote_char] = quote;
    cls_[hyphen_char] = quote;
    cls_[on] = on_char;
    cls_[on2] = on_char;
}

namespace {

// Bit i set when an odd number of the bits 0..i of x are set.
std::uint64_t prefix_xor(std::uint64_t x)
{
    for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
    return x;
}

} // namespace

Scanner::Masks Scanner::classify(const unsigned char* p, unsigned n) const
{
    Masks m;
#if defined(__SSE2__)
    if (n == 64) {
        auto bits = [](__m128i hit, int chunk) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * chunk);
        };
        const __m128i on = _mm_set1_epi8(static_cast<char>(on_)), on2 = _mm_set1_epi8(static_cast<char>(on2_));
        const __m128i q1 = _mm_set1_epi8(static_cast<char>(quote_char));
        const __m128i q2 = _mm_set1_epi8(static_cast<char>(hyphen_char));
        const __m128i off = _mm_set1_epi8(static_cast<char>(off_));
        const __m128i crs = _mm_set1_epi8(static_cast<char>(eol_char));
        std::uint64_t quotes = 0, offs = 0;
        for (int chunk = 0; chunk < 4; ++chunk) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * chunk));
            m.on |= bits(_mm_or_si128(_mm_cmpeq_epi8(x, on), _mm_cmpeq_epi8(x, on2)), chunk);
            quotes |= bits(_mm_or_si128(_mm_cmpeq_epi8(x, q1), _mm_cmpeq_epi8(x, q2)), chunk);
            offs |= bits(_mm_cmpeq_epi8(x, off), chunk);
            m.any_cr |= bits(_mm_cmpeq_epi8(x, crs), chunk);
        }
        // The first matching test decides a byte's class.
        m.quote = quotes & ~m.on;
        m.off = offs & ~m.on & ~quotes;
        m.cr = m.any_cr & ~m.on & ~quotes & ~offs;
        return m;
    }
#endif
    for (unsigned i = 0; i < n; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        switch (cls_[p[i]]) {
        case on_char: m.on |= bit; break;
        case quote: m.quote |= bit; break;
        case off_char: m.off |= bit; break;
        case cr: m.cr |= bit; break;
        case other: break;
        }
        if (p[i] == eol_char) m.any_cr |= bit;
    }
    return m;
}

void Scanner::scan(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* pending = p;
    while (p < end) {
        auto n = static_cast<unsigned>(end - p < 64 ? end - p : 64);
        walk(p, classify(p, n), n, pending);
        p += n;
    }
    if (state_ == State::text)
        send_text(pending, end);
    else
        send_code(pending, end);
}

void Scanner::walk(const unsigned char* base, const Masks& m, unsigned n, const unsigned char*& pending)
{
    for (unsigned pos = 0; pos < n;) {
        const std::uint64_t from = ~std::uint64_t{0} << pos;
        if (state_ == State::text) {
            // Quotes, off-characters and CRs are text here; an on-character opens a piece.
            std::uint64_t ons = m.on & from;
            if (ons == 0) return;
            unsigned at = static_cast<unsigned>(std::countr_zero(ons));
            send_text(pending, base + at);
            piece_follows_cr_ = text_ends_with_cr_;
            unmirrored_cr_ |= base[at] == eol_char;
            state_ = State::code;
            pending = base + at;
            pos = at + 1;
            continue;
        }
        // In a piece: each quote toggles the quoted state, and the first off-character
        // outside quotes closes the piece. Everything up to it is code.
        const std::uint64_t quotes = m.quote & from;
        std::uint64_t quoted = prefix_xor(quotes);
        if (state_ == State::quoted) quoted = ~quoted;
        const std::uint64_t closing = m.off & from & ~quoted;
        const std::uint64_t piece = closing ? from & (((closing & -closing) << 1) - 1) : from;
        if (std::uint64_t crs = m.cr & piece) {
            piece_holds_cr_ = true;
            if (code_) {
                for (int twins = std::popcount(crs); twins > 0; --twins) text_.put(eol_char);
            }
        }
        if (m.any_cr & ~m.cr & piece) unmirrored_cr_ = true; // a CR that is a custom character
        if (closing == 0) {
            if (std::popcount(quotes) & 1) state_ = state_ == State::code ? State::quoted : State::code;
            return;
        }
        unsigned at = static_cast<unsigned>(std::countr_zero(closing));
        send_code(pending, base + at + 1);
        if (code_) {
            code_->put(eol_char);
            text_.put(fake_eol_char);
        }
        ++pieces_;
        cr_before_piece_ |= piece_follows_cr_;
        text_ends_with_cr_ = false;
        state_ = State::text;
        pending = base + at + 1;
        pos = at + 1;
    }
}

void Scanner::send_text(const unsigned char* begin, const unsigned char* end)
{
    if (end == begin) return;
    text_.put(begin, static_cast<std::size_t>(end - begin));
    text_ends_with_cr_ = end[-1] == eol_char;
    if (code_ && !text_holds_marker_ && find_byte(begin, end, fake_eol_char) != end) text_holds_marker_ = true;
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
