// A code/text pair as a sequence of elements: the text runs and the code pieces in
// document order. A pair always holds one more run than completed pieces:
//   run piece run piece ... run [cut-off piece]
// A piece keeps its own CRs; the CRs that the text file mirrors before a piece's marker
// belong to that piece, not to the run before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace detag::merge {

enum class ElementKind : std::uint8_t { run, piece, cut_off_piece };

struct Element {
    ElementKind kind;
    std::string_view bytes; // points into the pair it was read from

    bool is_run() const { return kind == ElementKind::run; }
    bool operator==(const Element&) const = default;
};

using Elements = std::vector<Element>;

// Reads a pair the way the rebuild reads it: when the code file holds one CR per marker
// (and ends with one), every CR ends a piece; otherwise the CRs standing right before a
// marker belong to its piece, and code left at the end is a cut-off piece whose CRs end
// the text. Nothing when neither reading takes both files to their ends. The elements
// point into `text` and `code`.
std::optional<Elements> read_pair(std::string_view text, std::string_view code);

// The text file and the code file that hold `elements`.
struct PairBytes {
    std::string text;
    std::string code;
};
PairBytes write_pair(const Elements& elements);

// Markers of a text file and CRs of a code file, for messages about a pair.
std::int64_t count_markers(std::string_view text);
std::int64_t count_crs(std::string_view bytes);

// Pieces (the cut-off one included) among the elements.
std::int64_t count_pieces(const Elements& elements);

} // namespace detag::merge
