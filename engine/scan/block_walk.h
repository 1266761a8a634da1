// The separation's state machine over one block of up to 64 bytes, read as bit masks of the
// byte classes (bit i stands for byte i). Plain integer code, inlined into every vector
// kernel and used by the plain scanner to find a range's end state.
#pragma once

#include "detag/markup.h"
#include "scan_facts.h"

#include <bit>
#include <cstddef>
#include <cstdint>

namespace detag {

// The scanner's three states: outside any piece, in a piece, in a quoted run of a piece.
enum class ScanState : std::uint8_t { text, code, quoted };

// The markup characters of a run.
using ScanChars = Markup;

// The quotes that, inside a piece, keep an off-character from closing it.
inline constexpr unsigned char quote_char = 0x22;  // "
inline constexpr unsigned char hyphen_char = 0x27; // '

// The classes of a block, each byte in the first class whose test it meets (on-character,
// quote, off-character, CR), plus every CR and every 0x01 byte whatever their class.
struct BlockMasks {
    std::uint64_t on = 0, quote = 0, off = 0, cr = 0;
    std::uint64_t any_cr = 0, marker = 0;
};

// Where the pieces lie in a block.
struct BlockWalk {
    std::uint64_t piece = 0;  // bytes of pieces, their on- and off-characters included
    std::uint64_t opens = 0;  // on-characters that open a piece
    std::uint64_t closes = 0; // off-characters that close one
    unsigned last_open = 0;   // the last of the openings, if any
};

// The bits below `n` (n <= 64).
inline std::uint64_t first_bits(unsigned n) { return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1; }

// Bit i set when an odd number of the bits 0..i of x are set.
inline std::uint64_t prefix_xor(std::uint64_t x)
{
    for (int shift = 1; shift < 64; shift *= 2) x ^= x << shift;
    return x;
}

// The bytes of `events` that come next after a byte of `after` (which are events too), or
// after the block's start where `from_start`: the carry of each one's successor runs through
// the bytes that are no event up to the next event.
inline std::uint64_t next_events(std::uint64_t events, std::uint64_t after, bool from_start)
{
    const std::uint64_t successors = (after << 1) | (from_start ? 1 : 0);
    return (~events + successors) & events;
}

// Walks the first `n` bytes of a block from `state`, one turn of the loop per piece: in
// text the next on-character opens a piece; in a piece the quotes seen since its start
// decide, all at once, which off-character closes it. Returns the state after them.
inline ScanState walk_block_by_pieces(ScanState state, const BlockMasks& m, unsigned n, BlockWalk& walk)
{
    const std::uint64_t valid = first_bits(n);
    const std::uint64_t parity = prefix_xor(m.quote); // odd number of quotes in 0..i
    unsigned pos = 0;   // the first byte not walked yet
    unsigned start = 0; // where the open piece begins in this block
    while (pos < n) {
        const std::uint64_t from = (~std::uint64_t{0} << pos) & valid;
        if (state == ScanState::text) {
            const std::uint64_t ons = m.on & from;
            if (ons == 0) break;
            start = static_cast<unsigned>(std::countr_zero(ons));
            walk.opens |= std::uint64_t{1} << start;
            walk.last_open = start;
            state = ScanState::code;
            pos = start + 1;
            continue;
        }
        // Bit i: an odd number of quotes in pos..i, that is, quoted after byte i when the
        // run at pos is not quoted.
        std::uint64_t toggled = parity;
        if (pos > 0 && (parity >> (pos - 1) & 1)) toggled = ~toggled;
        const std::uint64_t quoted = state == ScanState::quoted ? ~toggled : toggled;
        const std::uint64_t closing = m.off & from & ~quoted;
        if (closing == 0) {
            walk.piece |= (~std::uint64_t{0} << start) & valid;
            if (toggled >> (n - 1) & 1) state = state == ScanState::code ? ScanState::quoted : ScanState::code;
            return state;
        }
        const auto at = static_cast<unsigned>(std::countr_zero(closing));
        walk.piece |= (~std::uint64_t{0} << start) & first_bits(at + 1);
        walk.closes |= std::uint64_t{1} << at;
        state = ScanState::text;
        pos = at + 1;
    }
    if (state != ScanState::text) walk.piece |= (~std::uint64_t{0} << start) & valid;
    return state;
}

// Walks the first `n` bytes of a block from `state`; returns the state after them. Taking
// every off-character as outside quotes, the on- and off-characters are the events: after
// an on-character the walk is in a piece, after an off-character in text, whatever came
// before. So an on-character opens a piece where the event before it is an off-character
// (or the block starts in text), and an off-character closes one where the event before it
// is an on-character, all at once, with no turn per piece. The pieces' quotes, counted from
// the block's start (a completed piece holds an even number of them), then tell whether
// that was so: where they leave every off-character outside, the pieces lie as found (the
// walk byte by byte finds the same); where they keep one from closing (a '>' in an HTML
// attribute, a full stop in quotes under IPF), the block is walked piece by piece.
[[gnu::always_inline]] inline ScanState walk_block(ScanState state, const BlockMasks& m, unsigned n, BlockWalk& walk)
{
    const std::uint64_t valid = first_bits(n);
    const bool in_piece = state != ScanState::text;
    // Blocks with no event to find, where pieces are rare or long.
    if (!in_piece && m.on == 0) return state;
    if (in_piece && m.off == 0) {
        walk.piece = valid;
        if (std::popcount(m.quote) & 1) return state == ScanState::code ? ScanState::quoted : ScanState::code;
        return state;
    }
    const std::uint64_t events = m.on | m.off;
    const std::uint64_t opens = next_events(events, m.off, !in_piece) & m.on;
    const std::uint64_t closes = next_events(events, m.on, in_piece) & m.off;
    // In a piece from each opening up to the next closing, both included.
    std::uint64_t piece = prefix_xor(opens ^ (closes << 1));
    if (in_piece) piece = ~piece;
    const std::uint64_t quoted_before = state == ScanState::quoted ? ~std::uint64_t{0} : 0;
    const std::uint64_t quoted = prefix_xor(m.quote & piece) ^ quoted_before; // after byte i
    if (m.off & quoted) return walk_block_by_pieces(state, m, n, walk);
    walk.piece = piece & valid;
    walk.opens = opens;
    walk.closes = closes;
    walk.last_open = opens ? static_cast<unsigned>(63 - std::countl_zero(opens)) : 0;
    const std::uint64_t last = std::uint64_t{1} << (n - 1);
    if (!(piece & last) || (closes & last)) return ScanState::text;
    return (quoted & last) ? ScanState::quoted : ScanState::code;
}

// Walks [p, p+n) from each start state, indexed by ScanState, block by block; `ends` gets
// each start's state after it. `classify(block, size)` gives the masks of a block of up to
// 64 bytes.
template <class Classify>
void walk_end_states(const unsigned char* p, std::size_t n, Classify&& classify, ScanState ends[3])
{
    ScanState states[3] = {ScanState::text, ScanState::code, ScanState::quoted};
    std::size_t at = 0;
    while (at < n) {
        const auto size = static_cast<unsigned>(n - at < 64 ? n - at : 64);
        const BlockMasks m = classify(p + at, size);
        // Runs from different starts that meet stay together: walk each state once.
        ScanState after[3];
        bool walked[3] = {false, false, false};
        for (ScanState& s : states) {
            const auto i = static_cast<int>(s);
            if (!walked[i]) {
                BlockWalk w;
                after[i] = walk_block(s, m, size, w);
                walked[i] = true;
            }
            s = after[i];
        }
        at += size;
    }
    for (int i = 0; i < 3; ++i) ends[i] = states[i];
}

// Notes where each piece begins that passes `quoted_offs`, the quoted off-characters of a
// walked block at `offset` in the document: at the last opening before such a character, or,
// with none, at `open_start`, where the piece open at the block's start began. Rare on HTML
// pages, so out of the kernels' loop.
[[gnu::cold, gnu::noinline]] inline void flag_pieces(std::uint64_t quoted_offs, std::uint64_t opens, std::int64_t offset,
                                                     std::int64_t open_start, ScanFacts& facts)
{
    facts.quoted_off = true;
    if (facts.flagged.overflowed) return;
    for (; quoted_offs != 0; quoted_offs &= quoted_offs - 1) {
        const std::uint64_t opened_before = opens & first_bits(static_cast<unsigned>(std::countr_zero(quoted_offs)));
        facts.flagged.add(opened_before ? offset + (63 - std::countl_zero(opened_before)) : open_start);
    }
}

// Notes the pieces of the walked block, at `offset` in the document, that pass an
// off-character in their quotes (every off-character of a piece but its closing one);
// `open_start` is where the piece open at the block's start began (ScanFacts::open_piece_start,
// which a kernel keeps in a register through its blocks). Kept in both modes.
inline void note_quoted_off(const BlockMasks& m, const BlockWalk& w, std::int64_t offset, std::int64_t open_start,
                            ScanFacts& facts)
{
    if (const std::uint64_t quoted_offs = m.off & w.piece & ~w.closes) [[unlikely]]
        flag_pieces(quoted_offs, w.opens, offset, open_start, facts);
}

// The facts of the pair that every block adds to, held apart from ScanFacts through a
// kernel's loop so that they stay in registers: the output stores, bytes that may alias
// anything, would otherwise make each block load and store them again. The yes-or-no facts
// are kept as the masks that tell them (any bit set: yes).
struct BlockFacts {
    Fact text_ends_with_cr, piece_follows_cr, cr_before_piece;
    std::uint64_t piece_crs = 0;      // CRs of pieces
    std::uint64_t unmirrored_crs = 0; // CRs that are markup characters, in pieces
    std::uint64_t text_markers = 0;   // 0x01 bytes of the text
    std::uint64_t quoted_offs = 0;    // off-characters a piece's quotes kept from closing it
    std::int64_t pieces = 0;          // completed pieces

    explicit BlockFacts(const ScanFacts& facts)
        : text_ends_with_cr(facts.text_ends_with_cr), piece_follows_cr(facts.piece_follows_cr),
          cr_before_piece(facts.cr_before_piece)
    {
    }

    // Adds them to `facts`, where they were taken from.
    void add_to(ScanFacts& facts) const
    {
        facts.text_ends_with_cr = text_ends_with_cr;
        facts.piece_follows_cr = piece_follows_cr;
        facts.cr_before_piece = cr_before_piece;
        facts.piece_holds_cr |= piece_crs != 0;
        facts.unmirrored_cr |= unmirrored_crs != 0;
        facts.text_holds_marker |= text_markers != 0;
        facts.quoted_off |= quoted_offs != 0;
        facts.pieces += pieces;
    }
};

// Adds what the first `n` bytes of a walked block (from `before` to `after`) tell about
// the pair. An opening follows a CR when the byte before it is a text CR; at byte 0 that
// is what the text before the block ended with. A completed piece counts; the one left
// open passes its fact on.
[[gnu::always_inline]] inline void note_block_facts(ScanState before, ScanState after, const BlockMasks& m,
                                                    const BlockWalk& w, unsigned n, BlockFacts& facts)
{
    if (n == 0) return;
    const std::uint64_t text = ~w.piece & first_bits(n);
    facts.piece_crs |= m.cr & w.piece;
    facts.unmirrored_crs |= m.any_cr & ~m.cr & w.piece;
    facts.text_markers |= m.marker & text;
    facts.pieces += std::popcount(w.closes);
    const std::uint64_t text_crs = m.any_cr & text;
    if (w.opens != 0 || w.closes != 0) {
        const std::uint64_t follows_cr = w.opens & (text_crs << 1);
        const Fact at_start = (w.opens & 1) ? facts.text_ends_with_cr : fact_no;
        if (before != ScanState::text && w.closes != 0) facts.cr_before_piece |= facts.piece_follows_cr;
        const std::uint64_t last_open = w.opens ? std::uint64_t{1} << (63 - std::countl_zero(w.opens)) : 0;
        const std::uint64_t completed = after == ScanState::text ? w.opens : w.opens & ~last_open;
        if (follows_cr & completed) facts.cr_before_piece |= fact_yes;
        if (completed & 1) facts.cr_before_piece |= at_start;
        if (after != ScanState::text && last_open != 0)
            facts.piece_follows_cr = last_open == 1 ? at_start : (follows_cr & last_open) ? fact_yes : fact_no;
    }
    // Read only when a piece opens, always after a close or a text byte has set it anew.
    facts.text_ends_with_cr = (text_crs >> (n - 1) & 1) ? fact_yes : fact_no;
}

} // namespace detag
