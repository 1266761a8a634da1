// Lines up the elements of two versions of a document with a shortest edit script.
// A piece is compared by its bytes; a run by its bytes together with the pieces on both
// sides of it, so that a run only counts as unchanged where it stands among the same
// markup.
#pragma once

#include "detag/elements.h"

#include <cstdint>
#include <vector>

namespace detag::merge {

// What became of an element of the new version.
enum class Fate : std::uint8_t {
    kept,    // matched to an old element with the same bytes
    changed, // stands where the old version had an element of its kind that is gone
    added,   // stands where the old version had nothing of its kind
};

struct Alignment {
    static constexpr std::int64_t unmatched = -1;
    std::vector<std::int64_t> old_index; // for each new element: its old element, or unmatched
    std::vector<Fate> fate;              // for each new element
    // Old elements that are gone, with no changed element of the new version in their place.
    std::int64_t removed_runs = 0;
    std::int64_t removed_pieces = 0;
};

Alignment align(const Elements& old_elements, const Elements& new_elements);

} // namespace detag::merge
