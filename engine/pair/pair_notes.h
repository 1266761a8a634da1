// What the rebuild tells a user about a pair it refuses or doubts: notes with the counts,
// the place in the text file and the likely cause, and the warning for pieces that no
// separation makes together.
#pragma once

#include "pair_survey.h"
#include "detag/engine.h"

#include <cstdint>

namespace detag {

// The first bytes of the pieces as they are read back. A separation never makes pieces of
// which some begin with a line end (CR or LF) and others with another byte; an empty piece
// begins with nothing and counts for neither.
class PieceStarts {
public:
    // A piece read for marker `ordinal` (from 1); the bytes after the last piece count as
    // the piece of ordinal markers + 1. `first` is -1 for an empty piece.
    void add(int first, std::int64_t ordinal)
    {
        if (first < 0) return;
        if (first == '\r' || first == '\n') {
            if (line_end_ordinal_ == 0) {
                line_end_ordinal_ = ordinal;
                line_end_ = first;
            }
        } else if (other_ < 0) {
            other_ = first;
            other_ordinal_ = ordinal;
        }
    }
    bool mixed() const { return line_end_ordinal_ > 0 && other_ >= 0; }
    std::int64_t line_end_ordinal() const { return line_end_ordinal_; }
    int line_end() const { return line_end_; }
    int other() const { return other_; }
    std::int64_t other_ordinal() const { return other_ordinal_; }

private:
    std::int64_t line_end_ordinal_ = 0;
    int line_end_ = -1;
    int other_ = -1;
    std::int64_t other_ordinal_ = 0;
};

// Notes on a pair that neither reading takes to the end of both files.
void explain_refused_pair(const ConvertNames& names, const PairSurvey& survey, EngineReports& reports);

// The warning and its note when the rebuilt document may come from another pair: pieces
// that begin as no separation makes them, or bytes after the last piece of a code file
// that holds no completed piece.
void warn_doubtful_pieces(const ConvertNames& names, const PieceStarts& starts, std::int64_t markers,
                          std::int64_t cut_off_bytes, EngineReports& reports);

} // namespace detag
