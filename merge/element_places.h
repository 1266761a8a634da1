// A list of elements held as places in the bytes they were read from: 8 bytes an element,
// where a list of views takes 24. Runs are read from one buffer and pieces from another
// (the text and the code file of a pair), or both from the document itself.
// The order is that of every element list: run piece run piece ... run [cut-off piece].
#pragma once

#include "detag/elements.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace detag::merge {

class ElementPlaces {
public:
    ElementPlaces() = default;
    // `elements` must view `runs_from` (runs) and `pieces_from` (pieces), each under 4 GiB.
    ElementPlaces(const Elements& elements, std::string_view runs_from, std::string_view pieces_from);

    std::size_t size() const { return places_.size(); }
    static bool is_run(std::size_t i) { return i % 2 == 0; }
    ElementKind kind(std::size_t i) const
    {
        if (is_run(i)) return ElementKind::run;
        return ends_cut_off_ && i + 1 == places_.size() ? ElementKind::cut_off_piece : ElementKind::piece;
    }
    std::string_view bytes(std::size_t i) const
    {
        return (is_run(i) ? runs_from_ : pieces_from_).substr(places_[i].offset, places_[i].length);
    }
    Element element(std::size_t i) const { return {kind(i), bytes(i)}; }
    // The size of the bytes the elements are read from.
    std::size_t bytes_viewed() const
    {
        return runs_from_.size() + (pieces_from_.data() == runs_from_.data() ? 0 : pieces_from_.size());
    }
    // Completed pieces, each of which leaves a marker in a text file, and all pieces.
    std::int64_t completed_pieces() const;
    std::int64_t pieces() const { return static_cast<std::int64_t>(size() / 2); }

private:
    struct Place {
        std::uint32_t offset, length;
    };
    std::vector<Place> places_;
    std::string_view runs_from_, pieces_from_;
    bool ends_cut_off_ = false;
};

} // namespace detag::merge
