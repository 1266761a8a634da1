// What the rebuild tells a user about a pair it refuses or doubts: notes with the counts,
// the place in the text file and the likely cause, and the warning for pieces that no
// separation makes together.
#pragma once

#include "pair_survey.h"
#include "detag/engine.h"

#include <cstdint>
#include <string>

namespace detag {

// The first bytes of the pieces as they are read back. Every piece that a separation writes
// begins with an on-character, so the completed pieces of a genuine pair begin with one byte,
// or with ':' and '&' (IPF); an empty piece begins with nothing and counts for none. The
// bytes after the last piece (a cut-off piece) are kept apart: a separation makes them only
// of a document that ends inside a tag.
class PieceStarts {
public:
    // A completed piece read for marker `ordinal` (from 1); `first` is -1 for an empty piece.
    void add(int first, std::int64_t ordinal)
    {
        if (first < 0) return;
        std::int64_t& seen = first_ordinal_[static_cast<unsigned char>(first)];
        if (seen == 0 || ordinal < seen) seen = ordinal;
    }
    // The bytes after the last piece begin with `first` (-1: there are none).
    void add_cut_off(int first) { cut_off_ = first; }
    // What another part of the same pair read.
    void join(const PieceStarts& other);

    bool any() const;
    // The completed pieces begin as no separation makes them.
    bool proven_wrong() const;
    // Doubtful: a cut-off piece that begins with a byte that does not go with the completed
    // pieces, or a cut-off piece with no completed piece beside it.
    bool cut_off_doubtful() const;
    // The byte that every completed piece begins with, ':' for IPF (':' and '&'), or -1 when
    // the pieces tell no markup (none, or a mix no separation makes).
    int markup_opener() const;

    // The earliest completed piece, and the earliest whose first byte does not go with it.
    int first() const;
    int clash() const;
    std::int64_t ordinal(int byte) const { return first_ordinal_[static_cast<unsigned char>(byte)]; }
    int cut_off() const { return cut_off_; }

private:
    std::int64_t first_ordinal_[256] = {}; // by first byte: the first piece's marker, 0: none
    int cut_off_ = -1;
};

// A file of the pair by the name it is shown with and the descriptor the run opened it
// with: the notes read the very files that the run read, whatever took their names since.
struct OpenFile {
    const std::string& name;
    int fd;
};

// Notes on a refused pair: one that neither reading takes to the end of both files, or whose
// pieces begin as no separation makes them. `source` is the document named to the rebuild.
void explain_refused_pair(const std::string& source, const OpenFile& text, const OpenFile& code,
                          const PairSurvey& survey, EngineReports& reports);

// The warning and its note when the rebuilt document may come from another pair: pieces
// that begin as no separation makes them, or bytes after the last piece of a code file
// that holds no completed piece.
void warn_doubtful_pieces(const ConvertNames& names, const OpenFile& text, const PieceStarts& starts,
                          std::int64_t markers, std::int64_t cut_off_bytes, EngineReports& reports);

} // namespace detag
