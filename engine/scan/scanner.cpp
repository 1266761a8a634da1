/*
 * Splits a document into text, which goes to one writer, and pieces from an on-character to the
 * first unquoted off-character, which go to an optional second writer. Input arrives in
 * consecutive ranges; state_, offset_ and facts_ carry over from one call to the next, so a piece
 * may span calls. Ranges go through a vector kernel, or through a portable path that turns 64-byte
 * blocks into class masks and walks their bits. With a code writer, each closed piece leaves a
 * marker in the text and a CR after its code.
 */
#include "scanner.h"

#include "byte_search.h"
#include "detag/engine.h"
#include "detag/pair_format.h"

#include <algorithm>
#include <bit>

namespace detag {

Scanner::Scanner(const ScanChars& chars, ByteWriter& text, ByteWriter* code)
    : Scanner(chars, text, code, State::text, 0)
{
    // Nothing precedes a document, so no fact may stay open waiting for an earlier range to settle
    // it.
    facts_ = ScanFacts::document_start();
}

Scanner::Scanner(const ScanChars& chars, ByteWriter& text, ByteWriter* code, State from, std::int64_t offset)
    : chars_(chars), kernels_(scan_kernels(engine_settings().vector_level)), text_(text), code_(code), state_(from),
      offset_(offset)
{
}

// Bit i stands for p[i], and n is at most 64. The on, quote, off and cr masks never overlap, while
// any_cr ignores class: if on2 is a CR, that byte sets on and any_cr but not cr.
BlockMasks Scanner::classify(const unsigned char* p, unsigned n, const ScanChars& chars)
{
    BlockMasks m;
#if defined(__SSE2__)
    if (n == 64) {
        // Widening comes before the shift because the last chunk moves up 48 bits. A hit at byte 5
        // of chunk 2 becomes bit 37.
        auto bits = [](__m128i hit, int chunk) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * chunk);
        };
        const __m128i on = _mm_set1_epi8(static_cast<char>(chars.on));
        const __m128i on2 = _mm_set1_epi8(static_cast<char>(chars.on2));
        const __m128i q1 = _mm_set1_epi8(static_cast<char>(quote_char));
        const __m128i q2 = _mm_set1_epi8(static_cast<char>(hyphen_char));
        const __m128i off = _mm_set1_epi8(static_cast<char>(chars.off));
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
        const unsigned char c = p[i];
        if (c == chars.on || c == chars.on2)
            m.on |= bit;
        else if (c == quote_char || c == hyphen_char)
            m.quote |= bit;
        else if (c == chars.off)
            m.off |= bit;
        else if (c == eol_char)
            m.cr |= bit;
        if (c == eol_char) m.any_cr |= bit;
    }
    return m;
}

void Scanner::scan(const unsigned char* p, const unsigned char* end)
{
    // Kernels have no way to report piece boundaries, so a caller collecting bounds_ gets the
    // block walk.
    if (kernels_ && !bounds_)
        scan_blocks(p, end);
    else
        scan_runs(p, end);
    // Advanced only now, since both paths compute document positions from the offset at the start
    // of the range.
    offset_ += end - p;
}

void Scanner::scan_blocks(const unsigned char* const begin, const unsigned char* end)
{
    const unsigned char* p = begin;
    // Each kernel call takes a batch; its output goes straight into the writers' buffers,
    // or through a small staging area when a buffer is too small to take a batch whole.
    constexpr std::size_t batch = 16384, staged_batch = 256, slack = 64;
    unsigned char staged_text[staged_batch + slack];
    unsigned char staged_code[2 * staged_batch + slack];
    while (p < end) {
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - p), batch);
        unsigned char* text = text_.reserve(n + slack);
        unsigned char* code = code_ ? code_->reserve(2 * n + slack) : nullptr;
        const bool staged = !text || (code_ && !code);
        if (staged) {
            // Both outputs are staged if either reservation fails, and n must shrink before the
            // kernel runs to fit the arrays. Code needs 2n because a one-byte step can yield an
            // off-character plus the CR after it.
            n = std::min(n, staged_batch);
            text = staged_text;
            code = code_ ? staged_code : nullptr;
        }
        unsigned char* text_end = text;
        unsigned char* code_end = code;
        state_ = kernels_->scan(p, n, offset_ + (p - begin), list_flagged_, state_, chars_, facts_, text_end, code_end);
        if (staged) {
            text_.put(text, static_cast<std::size_t>(text_end - text));
            if (code_) code_->put(code, static_cast<std::size_t>(code_end - code));
        } else {
            text_.commit(static_cast<std::size_t>(text_end - text));
            if (code_) code_->commit(static_cast<std::size_t>(code_end - code));
        }
        p += n;
    }
}

void Scanner::scan_runs(const unsigned char* const begin, const unsigned char* end)
{
    const unsigned char* p = begin;
    // Start of the run not yet sent. It outlives a block, so a run crossing blocks is written in
    // one go, and the tail is sent according to the final state.
    const unsigned char* pending = p;
    while (p < end) {
        auto n = static_cast<unsigned>(end - p < 64 ? end - p : 64);
        walk(p, classify(p, n, chars_), n, offset_ + (p - begin), pending);
        p += n;
    }
    if (state_ == State::text)
        send_text(pending, end);
    else
        send_code(pending, end);
}

void Scanner::walk(const unsigned char* base, const BlockMasks& m, unsigned n, std::int64_t offset,
                   const unsigned char*& pending)
{
    for (unsigned pos = 0; pos < n;) {
        const std::uint64_t from = ~std::uint64_t{0} << pos;
        if (state_ == State::text) {
            // Quotes, off-characters and CRs are text here; an on-character opens a piece.
            std::uint64_t ons = m.on & from;
            if (ons == 0) return;
            unsigned at = static_cast<unsigned>(std::countr_zero(ons));
            // Must precede the facts below: sending the run updates text_ends_with_cr, which the
            // new piece then copies.
            send_text(pending, base + at);
            if (bounds_) bounds_->push_back(base + at);
            facts_.open_piece_start = offset + at;
            facts_.piece_follows_cr = facts_.text_ends_with_cr;
            facts_.unmirrored_cr |= base[at] == eol_char;
            state_ = State::code;
            pending = base + at;
            pos = at + 1;
            continue;
        }
        // In a piece: each quote toggles the quoted state, and the first off-character
        // outside quotes closes the piece. Everything up to it is code.
        const std::uint64_t quotes = m.quote & from;
        // Parity of the quotes seen so far: with quotes at bits 2 and 5, an off-character at bit 4
        // is quoted and one at bit 6 closes. A block entered inside quotes has the parity
        // inverted.
        std::uint64_t quoted = prefix_xor(quotes);
        if (state_ == State::quoted) quoted = ~quoted;
        const std::uint64_t closing = m.off & from & ~quoted;
        // Keeps the bits from pos through the closing one. With closing bits 3 and 5, the lowest
        // is 8, doubled is 16, minus one is 15: bits 0 to 3. For bit 63 the shift wraps to zero
        // and the subtraction gives all ones, as needed.
        const std::uint64_t piece = closing ? from & (((closing & -closing) << 1) - 1) : from;
        if (m.off & piece & quoted) {
            facts_.quoted_off = true;
            if (list_flagged_) facts_.flagged.add(facts_.open_piece_start);
        }
        if (std::uint64_t crs = m.cr & piece) {
            facts_.piece_holds_cr = true;
            if (code_) {
                for (int twins = std::popcount(crs); twins > 0; --twins) text_.put(eol_char);
            }
        }
        if (m.any_cr & ~m.cr & piece) facts_.unmirrored_cr = true; // a CR that is a custom character
        if (closing == 0) {
            // An odd number of quotes flips the state carried into the next block; an even number
            // leaves it.
            if (std::popcount(quotes) & 1) state_ = state_ == State::code ? State::quoted : State::code;
            return;
        }
        unsigned at = static_cast<unsigned>(std::countr_zero(closing));
        send_code(pending, base + at + 1);
        if (bounds_) bounds_->push_back(base + at + 1);
        if (code_) {
            code_->put(eol_char);
            text_.put(fake_eol_char);
        }
        ++facts_.pieces;
        facts_.cr_before_piece |= facts_.piece_follows_cr;
        // The next piece follows a CR only if new text ending in one comes between. An adjacent
        // piece sends an empty run, which leaves this fact alone.
        facts_.text_ends_with_cr = fact_no;
        state_ = State::text;
        pending = base + at + 1;
        pos = at + 1;
    }
}

void Scanner::send_text(const unsigned char* begin, const unsigned char* end)
{
    // An empty run must not touch the facts: end[-1] would lie outside it, and a fact still open
    // from before the range must survive.
    if (end == begin) return;
    text_.put(begin, static_cast<std::size_t>(end - begin));
    facts_.text_ends_with_cr = end[-1] == eol_char ? fact_yes : fact_no;
    if (code_ && !facts_.text_holds_marker && find_byte(begin, end, fake_eol_char) != end)
        facts_.text_holds_marker = true;
}

void Scanner::end_states(const unsigned char* p, std::size_t n, const ScanChars& chars, State ends[3])
{
    if (const ScanKernels* kernels = scan_kernels(engine_settings().vector_level)) {
        kernels->end_states(p, n, chars, ends);
        return;
    }
    walk_end_states(
        p, n, [&chars](const unsigned char* block, unsigned size) { return classify(block, size, chars); }, ends);
}

} // namespace detag
