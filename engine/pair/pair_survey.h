// The counting pass of the rebuild: what the text file and the code file hold, and how the
// pair is read back.
#pragma once

#include "byte_io.h"
#include "detag/pair_format.h"

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace detag {

// The number of CRs that end [begin, end): inline, since the interleaving pass asks it for
// each run of the text, and most runs end in none.
inline std::size_t trailing_crs(const unsigned char* begin, const unsigned char* end)
{
    const unsigned char* p = end;
    while (p > begin && p[-1] == eol_char) --p;
    return static_cast<std::size_t>(end - p);
}

// How a pair is read back.
enum class PairMode {
    pieces_without_crs, // as many CRs in the code file as markers: every CR ends a piece
    crs_in_pieces,      // the CRs before a marker in the text belong to its piece
    mismatch,           // neither reading takes both files to their ends
};

// The CRs of the code file that pieces hold, as the text's markers tell them: a marker whose
// run holds n CRs has its piece take the n CRs of the code file before its terminator. Each
// run is noted as the range [first, end) of the CRs' places among all CRs of the code file
// (counted from 0), in order. Past `most` runs they are no longer noted.
struct HeldCrs {
    static constexpr std::size_t most = 1 << 16;
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    bool overflowed = false;

    // Marker `before + 1` (so many markers before it) has a run of `crs` CRs, and the runs
    // so far, its own with them, hold `held` CRs.
    void add(std::int64_t before, std::int64_t crs, std::int64_t held)
    {
        if (runs.size() == most) {
            overflowed = true;
            return;
        }
        const std::int64_t terminator = before + held; // the place of the marker's terminator
        runs.emplace_back(terminator - crs, terminator);
    }
};

// What the counting pass reads in the text file, or in a range of it. A marker's CR run is
// the run of CRs right before it, back to the previous other byte, marker, or the start.
struct TextSurvey {
    std::int64_t markers = 0;
    std::int64_t crs_before_markers = 0; // CRs in the runs that stand right before a marker
    std::int64_t final_crs = 0;          // the CRs the file ends with, after its last marker
    std::int64_t size = 0;
    int error = 0; // errno of a failed read
    // For a range: its first marker's run reaches back to its start, and goes on in the
    // range before; the range holds CRs alone.
    bool first_run_open = false;
    bool only_crs = true;
    HeldCrs* held = nullptr; // where the runs are noted, for a whole file read from its start

    void add(const unsigned char* p, const unsigned char* end);
    // This range followed by `next`.
    TextSurvey then(const TextSurvey& next) const;

private:
    void add_runs(const unsigned char* p, const unsigned char* end); // run by run
};

// The proof, from the counting of the code file alone, that the completed pieces all begin
// with the code file's first byte (their opener), or, for IPF, with ':' and '&': every CR
// that another byte follows is one that a piece holds (HeldCrs), or the terminator of the
// last piece, or after it. CRs that the opener follows need no place: a piece that such a CR
// ends, or holds, is followed by the opener either way. A CR that the counting pass passes
// with the others of its block is one that the opener follows; the others are told with
// their place.
class PieceStartProof {
public:
    // `pieces_crs`: the CRs of the completed pieces with their terminators, in the text's count.
    PieceStartProof(const HeldCrs& held, std::int64_t pieces_crs) : held_(held.runs), pieces_crs_(pieces_crs) {}

    // The code file begins with `byte`: a CR there leaves the proof to the walk.
    void start(int byte)
    {
        opener_ = byte;
        partner_ = byte == ':' ? '&' : byte == '&' ? ':' : -1;
        failed_ = byte == eol_char;
    }
    int opener() const { return opener_; }
    // CR number `place` (from 0) is followed by `next` (-1: the end of the file).
    void follows(std::int64_t place, int next)
    {
        if (next == opener_ || failed_) return;
        if (place >= pieces_crs_ - 1) {
            if (place == pieces_crs_ - 1) cut_off_ = next;
            return;
        }
        for (; at_ < held_.size() && held_[at_].second <= place; ++at_) held_before_ += held_[at_].second - held_[at_].first;
        if (at_ < held_.size() && held_[at_].first <= place) return; // a CR that a piece holds
        // A terminator: the next piece, counted from 1, is the one after the terminators so far.
        if (next == partner_ && partner_ordinal_ == 0) partner_ordinal_ = place - held_before_ + 2;
        failed_ = next < 0 || next != partner_;
    }
    bool failed() const { return failed_; }
    // Once the whole file is counted: the first byte after the last piece, and the earliest
    // piece that begins with the opener's partner (0: none, or no partner).
    int cut_off() const { return cut_off_ == -2 ? opener_ : cut_off_; }
    int partner() const { return partner_; }
    std::int64_t partner_ordinal() const { return partner_ordinal_; }

private:
    const std::vector<std::pair<std::int64_t, std::int64_t>>& held_;
    std::int64_t pieces_crs_;
    std::size_t at_ = 0;
    std::int64_t held_before_ = 0; // the CRs of the runs before run `at_`
    int opener_ = -1;
    int partner_ = -1;
    std::int64_t partner_ordinal_ = 0;
    int cut_off_ = -2; // -2: the opener
    bool failed_ = true; // until the first byte is known
};

// What the counting pass reads in the code file, or in a range of it.
struct CodeSurvey {
    std::int64_t crs = 0;
    std::int64_t lfs = 0;
    std::int64_t crlfs = 0; // CRs followed by an LF
    std::int64_t size = 0;
    int first = -1; // the first byte, -1 for an empty file
    int last = -1; // the last byte, -1 for an empty file
    std::bitset<256> after_cr; // the bytes that follow a CR
    int error = 0; // errno of a failed read
    PieceStartProof* proof = nullptr; // told of the CRs, for a whole file read from its start

    void add(const unsigned char* p, const unsigned char* end);
    CodeSurvey then(const CodeSurvey& next) const;
    // The bytes that pieces may begin with: each CR's next byte and the file's first. When
    // every CR ends a piece (`every_cr_ends_a_piece`), exactly the completed pieces' first
    // bytes.
    std::bitset<256> piece_start_bytes(bool every_cr_ends_a_piece) const;
};

struct PairRanges;
class PieceStarts;

struct PairSurvey {
    TextSurvey text;
    CodeSurvey code;
    std::int64_t cut_off_crs = 0; // CRs in the code after the last piece (crs_in_pieces)
    PairMode mode = PairMode::mismatch;
    // Where ranges of the text file start in both files, when the pair was counted by
    // ranges (parallel_rebuild.h); the interleaving pass then shares them among threads.
    std::shared_ptr<const PairRanges> ranges;
    // The first bytes of the completed pieces as PairMode::crs_in_pieces reads them, when the
    // counting pass walked them too (piece_start_walk.h); only for that mode.
    std::shared_ptr<const PieceStarts> walked_starts;
    // The markup whose openers the text check looks for (PieceStarts::markup_opener), when
    // it is known before the interleaving pass, which then reads the text for the check as
    // it goes; `unknown_opener` otherwise.
    static constexpr int unknown_opener = -2;
    int expected_opener = unknown_opener;
    bool read_failed() const { return text.error != 0 || code.error != 0; }
};

// Counts up to `limit` bytes from `reader`, or up to the end of the file.
TextSurvey survey_text(ByteReader& reader, std::int64_t limit = INT64_MAX);
CodeSurvey survey_code(ByteReader& reader, std::int64_t limit = INT64_MAX);
// The counting pass: counts the markers, and finds out how the pair reads back.
PairSurvey survey_pair(const TextSurvey& text, const CodeSurvey& code);

} // namespace detag
