// A shortest edit script between two stretches of keys (Myers' algorithm in linear space,
// split at the middle). Where the script would cost too much to find exactly, the stretch is
// split at the furthest point reached so far: the matches found are then fewer, never wrong.
#pragma once

#include "version.h"

#include <cstdint>
#include <span>
#include <vector>

namespace detag::merge {

// For each element of the new version: the element of the old one it is matched to.
constexpr std::uint32_t no_match = UINT32_MAX;
using Matches = std::vector<std::uint32_t>;

// Half-open stretches [old_begin, old_end) of `old_keys` and [new_begin, new_end) of `new_keys`.
struct Stretch {
    std::int64_t old_begin, old_end, new_begin, new_end;
};

// Matches the equal keys of `stretch` that a shortest edit script keeps, into `matches`
// (indexed by the new version's positions, holding the old version's).
void myers_diff(std::span<const Key> old_keys, std::span<const Key> new_keys, Stretch stretch, Matches& matches);

} // namespace detag::merge
