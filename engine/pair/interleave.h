// The interleaving pass of the rebuild: the text file with the next piece of the code file
// at each marker. One pass over both files, or, for a large pair counted by ranges, ranges
// of the text file shared among threads (parallel_rebuild.h).
#pragma once

#include "byte_io.h"
#include "detag/engine.h"
#include "code_cursor.h"
#include "pair_notes.h"
#include "pair_survey.h"
#include "run_copy.h"
#include "text_checks.h"

#include <cstdint>

namespace detag {

enum class InterleaveOutcome { rebuilt, changed, read_failed, write_failed };

// What the interleaving pass read, for the checks and the notes that follow it.
struct Interleaved {
    PieceStarts starts;
    std::int64_t cut_off_bytes = 0; // the code after the last piece
    bool text_unread = false;       // a read failed: of the text file, or else of the code file
    int read_error = 0;
    TextReading text; // for the text check, when the survey expects its markup
};

// A range of the text file to interleave.
struct TextRange {
    std::int64_t offset = 0;        // where it starts in the text file
    std::int64_t bytes = INT64_MAX; // its size; INT64_MAX: to the end of the file
    std::int64_t held_crs = 0;      // text CRs right before it, not written, that may belong to its first piece
    std::int64_t markers_before = 0;
    std::int64_t markers_after = -1; // the markers the counting pass found before the next range
    bool last = true; // it ends the text file: the rest of the code file (a cut-off piece) follows
};

// Steps counted without reports, for a range whose progress is reported when it is
// written. Steps that add nothing (markers) are left out: they change the reports only
// for a pass of fewer than 200 bytes, never shared among threads.
struct StepCount {
    std::int64_t steps = 0;
    void advance(std::int64_t n) { steps += n; }
    void idle_step() {}
};

// The output of a pass that reads a pair through only for what it holds: nothing is
// copied anywhere.
struct NoOutput {
    void put(unsigned char) {}
    void put(const unsigned char*, std::size_t) {}
    bool failed() const { return false; }
};

inline void put_run(NoOutput&, const unsigned char*, std::size_t, const unsigned char*) {}

inline ByteWriter* writer_of(ByteWriter& out) { return &out; }
inline ByteWriter* writer_of(NoOutput&) { return nullptr; }

// Interleaves the range read from `text` with the pieces from `code` into `out` (a
// ByteWriter, or NoOutput); a range that is not the last leaves its final CRs to the next.
// Steps go to `steps` (Progress or StepCount).
template <class Output, class Steps>
InterleaveOutcome interleave_range(ByteReader& text, CodeCursor& code, Output& out, const PairSurvey& survey,
                                   const TextRange& range, Interleaved& read, Steps& steps);

// The interleaving pass over the whole pair on the calling thread alone.
InterleaveOutcome interleave_alone(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey,
                                   Interleaved& read, EngineReports& reports);

// The interleaving pass over the whole pair, reporting its progress.
InterleaveOutcome interleave_pair(int text_fd, int code_fd, ByteWriter& out, const PairSurvey& survey,
                                  Interleaved& read, EngineReports& reports);

} // namespace detag
