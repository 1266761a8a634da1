// A document, or a code/text pair, in memory as its sequence of elements: the text runs and
// the pieces of markup in document order. A pair always holds one more run than completed
// pieces:
//   run piece run piece ... run [cut-off piece]
// A piece keeps its own CRs; the CRs that the text file mirrors before a piece's marker
// belong to that piece, not to the run before it.
#pragma once

#include "detag/markup.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace detag {

enum class ElementKind : std::uint8_t { run, piece, cut_off_piece };

struct Element {
    ElementKind kind;
    std::string_view bytes; // a view into the document or the pair it was read from

    bool is_run() const { return kind == ElementKind::run; }
    bool operator==(const Element&) const = default;
};

using Elements = std::vector<Element>;

// Takes elements one at a time, in order, for a caller that keeps less than a whole list of
// them (24 bytes an element).
using ElementSink = std::function<void(const Element&)>;

// The text file and the code file of a pair.
struct PairBytes {
    std::string text;
    std::string code;
};

struct SeparatedDocument {
    Elements elements;     // views into the document: their concatenation is the document,
                           // byte for byte, whatever it holds (0x01 and CRs included)
    bool rebuilds_exactly; // whether the pair the converter writes gives it back exactly
};

// Separates a document by the converter's own scanner rules (those of `detag DOC i|h|c`).
// The offset of an element in the document is element.bytes.data() - document.data().
SeparatedDocument separate_document(std::string_view document, const Markup& markup);
// The same, each element handed to `sink` as soon as the scan has passed it; returns
// whether the pair the converter writes gives the document back exactly.
bool separate_document(std::string_view document, const Markup& markup, const ElementSink& sink);

// The pair that the converter writes for a document (`detag DOC i|h|c`), byte for byte,
// and whether it gives the document back exactly.
struct DocumentPair {
    PairBytes pair;
    bool rebuilds_exactly;
};
DocumentPair separate_to_pair(std::string_view document, const Markup& markup);

// Reads a pair the way the rebuild reads it: when the code file holds one CR per marker
// (and ends with one), every CR ends a piece; otherwise the CRs standing right before a
// marker belong to its piece, and code left at the end is a cut-off piece whose CRs end
// the text. Nothing when neither reading takes both files to their ends. The elements
// point into `text` and `code`.
std::optional<Elements> read_pair(std::string_view text, std::string_view code);
// The same, each element handed to `sink` in order. False when the pair cannot be read;
// the elements handed over by then are to be dropped.
bool read_pair(std::string_view text, std::string_view code, const ElementSink& sink);

// The text file and the code file that hold `elements`.
PairBytes write_pair(const Elements& elements);

// Whether the pair that write_pair makes reads back as the very elements it was written
// from, by the rebuild's rule, for `count` elements handed out by `element` (0 up), so that
// no list of them need be held. The rebuild gives the CRs right before a marker to its
// piece and splits the text at every marker byte: a pair whose runs neither end with a CR
// nor hold a marker byte always reads back, and is not read; any other is.
bool reads_back_as_written(const PairBytes& pair, std::size_t count, const std::function<Element(std::size_t)>& element);

// Markers of a text file and CRs of any bytes, for messages about a pair.
std::int64_t count_markers(std::string_view text);
std::int64_t count_crs(std::string_view bytes);

// Pieces (the cut-off one included) among the elements.
std::int64_t count_pieces(const Elements& elements);

} // namespace detag
