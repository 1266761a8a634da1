// A large pair read back by threads: the counting pass by ranges of both files, then the
// interleaving pass by ranges of the text file, each range written in its turn.
#pragma once

#include "detag/engine.h"
#include "interleave.h"
#include "pair_survey.h"

#include <cstdint>
#include <vector>

namespace detag {

// Where a range of the text file starts, in both files.
struct TextRangeStart {
    std::int64_t offset = 0;
    std::int64_t markers_before = 0;
    std::int64_t code_crs_before = 0; // the code file's CRs that the pieces before it take
    std::int64_t held_crs = 0;        // the CRs of the text right before it (TextRange)
};

struct PairRanges {
    std::vector<TextRangeStart> text;   // in order; each range ends where the next starts
    std::int64_t code_range = 0;        // bytes per range of the code file
    std::vector<std::int64_t> code_crs; // the CRs before each range of the code file; the total last
    unsigned threads = 1;               // the threads of every pass by these ranges
};

// The counting pass over both files: by ranges on several threads for a large pair.
PairSurvey count_pair(int text_fd, int code_fd);

// The first bytes of the completed pieces, the pair read through without writing: by ranges
// on several threads when it was counted so. False when it could not be read through as
// counted (the interleaving pass then tells why).
bool read_piece_starts(int text_fd, int code_fd, const PairSurvey& survey, PieceStarts& starts);

InterleaveOutcome interleave_in_parallel(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey,
                                         Interleaved& read, const EngineSettings& settings, EngineReports& reports);

} // namespace detag
