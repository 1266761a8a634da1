#include "carry.h"

#include <algorithm>

namespace detag::merge {

namespace {

// The pair is written a slice of elements at a time, so that no second list of all the
// elements is held: each element's bytes in the pair depend on that element alone.
constexpr std::size_t slice_size = 65536;

} // namespace

PairBytes write_merged_pair(const Merged& merged)
{
    PairBytes pair;
    // Room for the largest pair the elements can make, reserved once (pages never written
    // take no memory): each file holds at most every byte viewed, and a marker or a CR for
    // each element.
    const std::size_t most = merged.new_version.elements.bytes_viewed() + merged.translated.bytes_viewed() + merged.size();
    pair.text.reserve(most);
    pair.code.reserve(most);
    Elements slice;
    slice.reserve(std::min(slice_size, merged.size()));
    for (std::size_t from = 0; from < merged.size(); from += slice_size) {
        slice.clear();
        for (std::size_t j = from; j < std::min(merged.size(), from + slice_size); ++j) slice.push_back(merged.element(j));
        PairBytes part = write_pair(slice);
        pair.text += part.text;
        pair.code += part.code;
    }
    return pair;
}

bool reads_back_as_merged(const PairBytes& pair, const Merged& merged)
{
    return reads_back_as_written(pair, merged.size(), [&merged](std::size_t j) { return merged.element(j); });
}

MergeCounts count_fates(const Alignment& alignment)
{
    MergeCounts counts;
    for (std::size_t j = 0; j < alignment.fate.size(); ++j) {
        KindCounts& kind = ElementPlaces::is_run(j) ? counts.runs : counts.pieces;
        switch (alignment.fate[j]) {
        case Fate::carried: ++kind.carried; break;
        case Fate::check: ++kind.check; break;
        case Fate::moved: ++kind.moved; break;
        case Fate::changed: ++kind.changed; break;
        case Fate::added: ++kind.added; break;
        }
    }
    counts.runs.removed = alignment.removed_runs;
    counts.pieces.removed = alignment.removed_pieces;
    return counts;
}

} // namespace detag::merge
