// Puts the translation on the new version: each new element that took an old element's
// translation is that translation; every other element stays as the new version has it.
#pragma once

#include "alignment.h"
#include "detag/elements.h"
#include "element_places.h"
#include "version.h"

#include <cstdint>

namespace detag::merge {

struct Merged {
    const Version& old_version;
    const Version& new_version;
    const ElementPlaces& translated; // the translation of old_version, element for element
    const Alignment& alignment;

    std::size_t size() const { return new_version.size(); }
    Element element(std::size_t j) const
    {
        const std::uint32_t old = alignment.old_index[j];
        return old == Alignment::unmatched ? new_version.elements.element(j) : translated.element(old);
    }
};

// The text file and the code file of the merged pair.
PairBytes write_merged_pair(const Merged& merged);

// Whether the merged pair, read back as the rebuild reads it, gives the merged elements.
bool reads_back_as_merged(const PairBytes& pair, const Merged& merged);

struct KindCounts {
    std::int64_t carried = 0, check = 0, moved = 0, added = 0, changed = 0, removed = 0;
};

struct MergeCounts {
    KindCounts runs, pieces;
};

MergeCounts count_fates(const Alignment& alignment);

} // namespace detag::merge
