/*
 * Builds lists of elements as 32-bit places in the buffers they were read from. The two free
 * functions at the end set up a list over their buffers, reserve an upper bound, then let the
 * separation or the pair reader pass each element to add, which checks order and position. Only
 * places are kept, so the buffers must outlive the list and not move.
 */
#include "element_places.h"

#include <algorithm>
#include <stdexcept>

namespace detag::merge {

namespace {

std::uint32_t place_in(std::string_view buffer, std::string_view part)
{
    // Pointers compared as integers: a view of another buffer is a mistake of the caller.
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const auto at = reinterpret_cast<std::uintptr_t>(part.data());
    if (part.empty()) return 0; // where an empty element stands does not matter
    // The first test keeps the subtraction from wrapping; the last makes the cast lossless. In 10
    // bytes, a part of 4 at offset 6 passes, at 7 it throws.
    if (at < begin || at - begin + part.size() > buffer.size() || buffer.size() > UINT32_MAX)
        throw std::logic_error("an element does not lie in the bytes it was read from");
    return static_cast<std::uint32_t>(at - begin);
}

// The most elements a document can hold: every piece begins with an opening character, and
// a run stands before each piece and after the last.
std::size_t most_elements(std::string_view document, const Markup& markup)
{
    auto opening = [&markup](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte == markup.on || byte == markup.on2;
    };
    // Three opening characters allow 3 pieces and 4 runs, so 7; one that begins no piece only
    // loosens the bound.
    return 2 * static_cast<std::size_t>(std::count_if(document.begin(), document.end(), opening)) + 1;
}

} // namespace

ElementPlaces::ElementPlaces(std::string_view runs_from, std::string_view pieces_from)
    : runs_from_(runs_from), pieces_from_(pieces_from)
{
}

ElementPlaces::ElementPlaces(const Elements& elements, std::string_view runs_from, std::string_view pieces_from)
    : ElementPlaces(runs_from, pieces_from)
{
    reserve(elements.size());
    for (const Element& e : elements) add(e);
}

void ElementPlaces::reserve(std::size_t elements)
{
    starts_.reserve(elements + 1);
    if (!gapless()) lengths_.reserve(elements);
}

void ElementPlaces::add(const Element& e)
{
    // size_ is the index this element will get: even for a run, odd for a piece.
    if (e.is_run() != is_run(size_) || ends_cut_off_) throw std::logic_error("elements out of their order");
    const std::uint32_t start = place_in(e.is_run() ? runs_from_ : pieces_from_, e.bytes);
    const auto length = static_cast<std::uint32_t>(e.bytes.size());
    if (gapless()) {
        if (starts_.empty()) starts_.push_back(0);
        // An empty element has no usable place, so it skips the check and takes the running end.
        // Lengths 3, 4, 0 leave 0, 3, 7, 7.
        if (!e.bytes.empty() && start != starts_.back())
            throw std::logic_error("an element does not begin where the one before it ends");
        starts_.push_back(starts_.back() + length);
    } else {
        starts_.push_back(start);
        lengths_.push_back(length);
    }
    ends_cut_off_ = e.kind == ElementKind::cut_off_piece;
    ++size_;
}

std::int64_t ElementPlaces::completed_pieces() const
{
    return static_cast<std::int64_t>(size() / 2) - (ends_cut_off_ ? 1 : 0);
}

ElementPlaces document_places(std::string_view document, const Markup& markup, bool& rebuilds_exactly)
{
    ElementPlaces places(document, document);
    places.reserve(most_elements(document, markup));
    rebuilds_exactly = separate_document(document, markup, [&places](const Element& e) { places.add(e); });
    return places;
}

std::optional<ElementPlaces> pair_places(std::string_view text, std::string_view code)
{
    ElementPlaces places(text, code);
    // Three markers mean 3 pieces and 4 runs, plus perhaps a cut-off piece: 8.
    places.reserve(static_cast<std::size_t>(2 * count_markers(text) + 2));
    if (!read_pair(text, code, [&places](const Element& e) { places.add(e); })) return std::nullopt;
    return places;
}

} // namespace detag::merge
