// The counting pass of a pair on one thread, which, for a text file whose markers have CRs
// right before them (pieces that hold CRs, as a CR LF document's tags over line ends make),
// also walks the first bytes of the completed pieces as PairMode::crs_in_pieces reads them:
// what the read-through before the interleaving would find, without reading the code file
// again.
#pragma once

#include "pair_notes.h"
#include "pair_survey.h"

namespace detag {

// Counts both files from their starts. When it walked the pieces and they read through as
// that mode reads them (the code file holds a piece for each marker, and the CRs counted
// after the last one), `survey.walked_starts` holds what the walk found; the read-through
// then takes it when the survey's mode is crs_in_pieces.
//
// As a rule the walk is not needed: the count of the code file proves that every completed
// piece begins with the file's first byte, or with IPF's ':' and '&' (PieceStartProof), from
// the runs of CRs that the count of the text notes. Only where it does not (the pieces begin
// with other bytes, or more runs than HeldCrs notes) are the text read again and the pieces
// walked.
enum class PieceStartsFound { not_walked, by_counts, by_walk };
PairSurvey count_and_walk(int text_fd, int code_fd, PieceStartsFound* found = nullptr);

} // namespace detag
