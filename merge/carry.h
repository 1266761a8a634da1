// Puts the translation on the new version: each element of the new version that is
// matched to an old one takes that element's translation; every other element stays as
// the new version has it.
#pragma once

#include "alignment.h"
#include "detag/elements.h"

#include <cstdint>

namespace detag::merge {

Elements carry_translation(const Elements& translated, const Elements& new_elements, const Alignment& alignment);

struct KindCounts {
    std::int64_t carried = 0, added = 0, changed = 0, removed = 0;
};

struct MergeCounts {
    KindCounts runs, pieces;
};

MergeCounts count_fates(const Elements& new_elements, const Alignment& alignment);

} // namespace detag::merge
