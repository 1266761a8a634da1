// Reading a code/text pair back: the counting pass, which decides how the pair reads, and
// the interleaving pass, which writes the text with each piece at its marker. A large pair
// is shared among threads (parallel_rebuild.cpp) with the same result and reports.
#pragma once

#include "byte_io.h"

#include <cstdint>
#include <memory>

namespace detag {

// How a pair is read back.
enum class PairMode {
    pieces_without_crs, // as many CRs in the code file as markers: every CR ends a piece
    crs_in_pieces,      // the CRs before a marker in the text belong to its piece
    mismatch,           // neither reading takes both files to their ends
};

struct PairChunks;

struct PairSurvey {
    std::int64_t markers = 0;
    std::int64_t text_bytes = 0;
    std::int64_t code_bytes = 0;
    std::int64_t cut_off_crs = 0; // CRs in the code after the last piece (crs_in_pieces)
    PairMode mode = PairMode::mismatch;
    bool read_failed = false;
    // Where each range of the text file starts in both files, when the pair was counted by
    // ranges; the interleaving pass then shares the ranges among threads.
    std::shared_ptr<const PairChunks> chunks;
};

// The counting pass: counts the markers, and finds out how the pair reads back.
PairSurvey survey_pair(int text_fd, int code_fd);

enum class InterleaveOutcome { rebuilt, changed, read_failed, write_failed };

// The interleaving pass: the text, with the next piece of the code file at each marker,
// written to `out`. Reports the progress of the pass.
InterleaveOutcome interleave_pair(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey);

} // namespace detag
