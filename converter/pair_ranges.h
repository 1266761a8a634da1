// The parts of reading a pair back, for whole files or for ranges of them: counting what
// the text and the code hold, and interleaving a range of the text with its pieces. Used
// in one pass (pair_reading.cpp) and by threads that share a large pair
// (parallel_rebuild.cpp).
#pragma once

#include "byte_io.h"
#include "pair_reading.h"

#include <cstdint>

namespace detag {

// What the counting pass reads in the text file, or in a range of it. A marker's CR run is
// the run of CRs right before it, back to the previous other byte, marker, or the start.
struct TextCounts {
    std::int64_t size = 0;
    std::int64_t markers = 0;
    std::int64_t crs_before_markers = 0; // the CRs of the markers' runs that lie in the range
    bool first_run_open = false;         // the first marker's run reaches back to the range's start
    bool only_crs = true;                // the range holds CRs alone, so a run goes on through it
    std::int64_t final_crs = 0;          // the CRs that end the range
    bool failed = false;

    void add(const unsigned char* p, const unsigned char* end);
};

// What the counting pass reads in the code file, or in a range of it.
struct CodeCounts {
    std::int64_t crs = 0;
    std::int64_t size = 0;
    int last = -1; // the last byte, -1 for an empty range
    bool failed = false;
};

// Counts up to `limit` bytes from `reader`, or up to the end of the file.
TextCounts count_text(ByteReader& reader, std::int64_t limit);
CodeCounts count_code(ByteReader& reader, std::int64_t limit);

// How the pair reads back, from the counts of both whole files.
PairSurvey decide_reading(const TextCounts& text, const CodeCounts& code);

// The code file read piece by piece: each piece runs to a CR, its terminator.
class CodeCursor {
public:
    // Reads from the descriptor's position, or from `offset` (ByteReader::attach).
    void start(int fd, std::int64_t offset = -1)
    {
        reader_.attach(fd, offset);
        pos_ = size_ = 0;
    }
    bool failed() const { return reader_.failed(); }

    // Consumes the bytes up to and including the (k+1)-th CR: a piece holding k CRs, and
    // its terminator. Writes the piece without the terminator to `out`. Returns the bytes
    // consumed, or -1 when the file ends first.
    std::int64_t take_piece(std::int64_t k, ByteWriter& out);
    // Consumes the rest of the file, writing it to `out`. Returns the bytes consumed;
    // `cr_count` receives the number of CRs among them.
    std::int64_t take_rest(ByteWriter& out, std::int64_t& cr_count);

private:
    bool refill();

    ByteReader reader_;
    std::size_t pos_ = 0;
    std::size_t size_ = 0;
};

// Steps counted without reports, for a range whose progress is reported when it is
// written. Steps that add nothing (markers) are left out: they change the reports only
// for a pass of fewer than 200 bytes, never shared among threads.
struct StepCount {
    std::int64_t steps = 0;
    void advance(std::int64_t n) { steps += n; }
    void idle_step() {}
};

// Interleaves up to `text_bytes` bytes of the text file from `text` (all of it to its end
// with INT64_MAX) with the pieces from `code`, into `out`. `held_crs` are the text CRs
// just before the range, not written yet, that may belong to its first piece. `last`: the
// range ends the text file, and the rest of the code file (a cut-off piece) follows; else
// the CRs that end the range are left to the next. Steps go to `steps` (Progress, or
// StepCount).
template <class Steps>
InterleaveOutcome interleave_range(ByteReader& text, std::int64_t text_bytes, CodeCursor& code, ByteWriter& out,
                                   const PairSurvey& survey, std::int64_t held_crs, bool last, Steps& steps);

} // namespace detag
