// Lines up two versions' elements: first on the elements that stand exactly once in each
// version, in an order both keep (the longest such chain, as patience diff takes it), then
// by a shortest edit script in each stretch between two such anchors. A typical revision
// costs close to linear time, whatever the size of the documents.
#pragma once

#include "myers_diff.h"

namespace detag::merge {

// For each new key: the old key it is matched to, or no_match. Matched keys are equal and
// keep their order. `key_count` bounds the keys (every key is below it).
Matches anchored_diff(std::span<const Key> old_keys, std::span<const Key> new_keys, std::size_t key_count);

} // namespace detag::merge
