// A list of elements held as places in the bytes they were read from, where a list of views
// takes 24 bytes an element. The elements of a document follow each other without a gap,
// so each is held as where it begins: 4 bytes. Runs read from one buffer and pieces from
// another (the text and the code file of a pair) are held with their lengths: 8 bytes.
// The order is that of every element list: run piece run piece ... run [cut-off piece].
#pragma once

#include "detag/elements.h"
#include "detag/markup.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace detag::merge {

class ElementPlaces {
public:
    ElementPlaces() = default;
    // Runs from `runs_from` and pieces from `pieces_from`, each under 4 GiB. When both are
    // the same bytes (a document), the elements must cover them from their beginning, each
    // where the one before it ends.
    ElementPlaces(std::string_view runs_from, std::string_view pieces_from);
    // A list of elements that views those bytes.
    ElementPlaces(const Elements& elements, std::string_view runs_from, std::string_view pieces_from);

    // Room for this many elements, taken from the system only as it is filled.
    void reserve(std::size_t elements);
    // Appends the next element in order.
    void add(const Element& e);

    std::size_t size() const { return size_; }
    static bool is_run(std::size_t i) { return i % 2 == 0; }
    ElementKind kind(std::size_t i) const
    {
        if (is_run(i)) return ElementKind::run;
        return ends_cut_off_ && i + 1 == size_ ? ElementKind::cut_off_piece : ElementKind::piece;
    }
    std::string_view bytes(std::size_t i) const
    {
        if (gapless()) return runs_from_.substr(starts_[i], starts_[i + 1] - starts_[i]);
        return (is_run(i) ? runs_from_ : pieces_from_).substr(starts_[i], lengths_[i]);
    }
    Element element(std::size_t i) const { return {kind(i), bytes(i)}; }
    // The size of the bytes the elements are read from.
    std::size_t bytes_viewed() const { return runs_from_.size() + (gapless() ? 0 : pieces_from_.size()); }
    // Completed pieces, each of which leaves a marker in a text file, and all pieces.
    std::int64_t completed_pieces() const;
    std::int64_t pieces() const { return static_cast<std::int64_t>(size() / 2); }

private:
    bool gapless() const { return runs_from_.data() == pieces_from_.data(); }

    // Gapless: where each element begins, and after the last one where it ends. Otherwise
    // where each begins in its buffer, and its length.
    std::vector<std::uint32_t> starts_, lengths_;
    std::size_t size_ = 0;
    std::string_view runs_from_, pieces_from_;
    bool ends_cut_off_ = false;
};

// The elements of `document` separated with `markup`, and in `rebuilds_exactly` whether its
// pair gives it back.
ElementPlaces document_places(std::string_view document, const Markup& markup, bool& rebuilds_exactly);

// The elements of a pair as the rebuild reads it; nothing when it cannot be read.
std::optional<ElementPlaces> pair_places(std::string_view text, std::string_view code);

} // namespace detag::merge
