#include "element_places.h"

#include <stdexcept>

namespace detag::merge {

namespace {

std::uint32_t place_in(std::string_view buffer, std::string_view part)
{
    // Pointers compared as integers: a view of another buffer is a mistake of the caller.
    const auto begin = reinterpret_cast<std::uintptr_t>(buffer.data());
    const auto at = reinterpret_cast<std::uintptr_t>(part.data());
    if (part.empty()) return 0;
    if (at < begin || at - begin + part.size() > buffer.size() || buffer.size() > UINT32_MAX)
        throw std::logic_error("an element does not lie in the bytes it was read from");
    return static_cast<std::uint32_t>(at - begin);
}

} // namespace

ElementPlaces::ElementPlaces(const Elements& elements, std::string_view runs_from, std::string_view pieces_from)
    : runs_from_(runs_from), pieces_from_(pieces_from)
{
    places_.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const Element& e = elements[i];
        if (e.is_run() != is_run(i)) throw std::logic_error("elements out of their order");
        places_.push_back({place_in(e.is_run() ? runs_from : pieces_from, e.bytes), static_cast<std::uint32_t>(e.bytes.size())});
    }
    ends_cut_off_ = !elements.empty() && elements.back().kind == ElementKind::cut_off_piece;
}

std::int64_t ElementPlaces::completed_pieces() const
{
    return static_cast<std::int64_t>(size() / 2) - (ends_cut_off_ ? 1 : 0);
}

} // namespace detag::merge
