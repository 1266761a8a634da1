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

namespace {

// The rebuild reads a marker's piece with the CRs that stand right before the marker, and
// splits the text at every 0x01 byte: when no run ends with a CR or holds a 0x01, every CR
// before a marker is one the piece itself put there, and the pair reads back as written.
bool reads_back_plainly(const Merged& merged)
{
    for (std::size_t j = 0; j < merged.size(); j += 2) {
        const std::string_view run = merged.element(j).bytes;
        if ((!run.empty() && run.back() == '\r') || run.find('\x01') != std::string_view::npos) return false;
    }
    return true;
}

} // namespace

bool reads_back_as_merged(const PairBytes& pair, const Merged& merged)
{
    if (reads_back_plainly(merged)) return true;
    // Compared as it is read, so that no second list of all the elements is held.
    std::size_t j = 0;
    bool same = true;
    const bool read = read_pair(pair.text, pair.code, [&](const Element& e) {
        same = same && j < merged.size() && e == merged.element(j);
        ++j;
    });
    return read && same && j == merged.size();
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
