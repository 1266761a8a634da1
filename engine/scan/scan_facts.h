// What a separation learns about its pair on the way: whether reading the pair back gives
// the source byte for byte. A range of the source can be scanned before the ranges in
// front of it, so two facts carried in from before stay open until the ranges are joined
// in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace detag {

// Where the pieces that pass an off-character in their quotes begin (the offsets of their
// on-characters, in document order), while they are few: the check for text hidden in them
// then reads the source only around them. Past `most` the list is dropped, and the check
// reads the whole source again.
struct FlaggedPieces {
    static constexpr std::size_t most = 64 * 1024;
    // A piece that was open where the range began, at an offset only the range before knows.
    static constexpr std::int64_t open_before = -1;

    std::vector<std::int64_t> starts;
    bool overflowed = false;

    // A piece noted again (once per block it passes a quoted off-character in) counts once.
    void add(std::int64_t start)
    {
        if (overflowed || (!starts.empty() && starts.back() == start)) return;
        if (starts.size() == most) {
            overflowed = true;
            starts = {};
            return;
        }
        starts.push_back(start);
    }
};

// A yes-or-no fact, possibly open: bit 0 means yes; bit 1, yes if the text before the range
// ended with a CR; bit 2, yes if the piece open before the range followed such a text.
// Facts that may each make a fact yes combine with |.
using Fact = std::uint8_t;
inline constexpr Fact fact_no = 0;
inline constexpr Fact fact_yes = 1;
inline constexpr Fact fact_text_cr_before = 2;
inline constexpr Fact fact_piece_cr_before = 4;

struct ScanFacts {
    // Carried from the start of the range until the range itself decides them.
    Fact text_ends_with_cr = fact_text_cr_before; // the last text run ends with a CR
    Fact piece_follows_cr = fact_piece_cr_before; // the open piece follows such a run
    Fact cr_before_piece = fact_no;               // so does some completed piece
    bool piece_holds_cr = false;    // some piece holds a CR
    bool unmirrored_cr = false;     // a CR entered a piece without its twin in the text
    bool text_holds_marker = false; // the text holds a 0x01 byte
    // Some piece runs on past an off-character that its quotes kept from closing it: where
    // the markup is HTML, a browser may end that tag or comment sooner.
    bool quoted_off = false;
    FlaggedPieces flagged;          // where those pieces begin
    // Where the last piece opened begins (its on-character): open_before when it was open
    // at the range's start. Meaningful while a piece is open.
    std::int64_t open_piece_start = FlaggedPieces::open_before;
    std::int64_t pieces = 0;        // completed pieces: the markers of the text file

    // The facts at the start of a document: nothing stands before it.
    static ScanFacts document_start()
    {
        ScanFacts facts;
        facts.text_ends_with_cr = fact_no;
        facts.piece_follows_cr = fact_no;
        return facts;
    }

    // The facts of this range followed by `next`, which was scanned from this range's end.
    ScanFacts then(const ScanFacts& next) const
    {
        ScanFacts joined = *this;
        joined.take_on(next);
        return joined;
    }

    // The same in place, where the facts of many ranges are joined one after another: the
    // list of flagged pieces grows without being copied.
    void take_on(const ScanFacts& next)
    {
        auto settle = [this](Fact f) {
            Fact settled = f & fact_yes;
            if (f & fact_text_cr_before) settled |= text_ends_with_cr;
            if (f & fact_piece_cr_before) settled |= piece_follows_cr;
            return settled;
        };
        const Fact text_cr = settle(next.text_ends_with_cr), piece_cr = settle(next.piece_follows_cr);
        cr_before_piece |= settle(next.cr_before_piece);
        text_ends_with_cr = text_cr;
        piece_follows_cr = piece_cr;
        piece_holds_cr = piece_holds_cr || next.piece_holds_cr;
        unmirrored_cr = unmirrored_cr || next.unmirrored_cr;
        text_holds_marker = text_holds_marker || next.text_holds_marker;
        quoted_off = quoted_off || next.quoted_off;
        if (next.flagged.overflowed) {
            flagged.overflowed = true;
            flagged.starts = {};
        }
        for (const std::int64_t start : next.flagged.starts)
            flagged.add(start == FlaggedPieces::open_before ? open_piece_start : start);
        if (next.open_piece_start != FlaggedPieces::open_before) open_piece_start = next.open_piece_start;
        pieces += next.pieces;
    }

    // For the facts of a whole document (from document_start()), which end with the scan
    // in `end_state_is_text` or not: whether its pair rebuilds it exactly.
    bool pair_rebuilds_exactly(bool end_state_is_text) const
    {
        if (text_holds_marker || unmirrored_cr) return false;
        // Pieces with CRs (or a cut-off piece) make the reader take the CRs before a marker
        // as the piece's own; a text CR standing there would be taken too.
        const bool crs_belong_to_pieces = piece_holds_cr || !end_state_is_text;
        return !(crs_belong_to_pieces && (cr_before_piece & fact_yes));
    }
};

} // namespace detag
