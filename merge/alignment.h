// Decides, for each element of the new version, whether it takes the translation of an old
// element, and how the listing shows it.
//
// The elements are lined up by their own bytes (anchored_diff). A new element that is
// matched takes its old element's translation. One that the diff leaves alone still takes a
// translation when its bytes stand exactly once in each version (it moved), or, for a run,
// when, but for their spacing, it equals exactly one old run that the diff left alone and
// no other new run does. A blank run (a line end between two tags) is never moved. Nothing
// else is ever carried: a run that changed a little is left to translate, with the old run
// it resembles beside it in the listing.
#pragma once

#include "version.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace detag::merge {

// What became of an element of the new version.
enum class Fate : std::uint8_t {
    carried, // took the translation of an old element with the same bytes
    check,   // a run that took a translation to be looked at: a piece beside it changed, or its spacing did
    moved,   // took the translation of the one old element with its bytes, from another place
    changed, // left as it is, where the old version had an element of its kind that is gone
    added,   // left as it is, where the old version had nothing of its kind
};

struct Alignment {
    static constexpr std::uint32_t unmatched = UINT32_MAX;
    std::vector<std::uint32_t> old_index; // per new element: the old element whose translation it takes
    std::vector<Fate> fate;               // per new element
    // Runs left to translate and the old run each resembles, in the new version's order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resembling;
    // Old elements that are gone, with no changed element of the new version in their place.
    std::int64_t removed_runs = 0, removed_pieces = 0;

    // The old run that new run `index` resembles, or unmatched.
    std::uint32_t resembled(std::size_t index) const;
};

Alignment align(const Version& old_version, const Version& new_version);

} // namespace detag::merge
