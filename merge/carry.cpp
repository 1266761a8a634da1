#include "carry.h"

namespace detag::merge {

Elements carry_translation(const Elements& translated, const Elements& new_elements, const Alignment& alignment)
{
    Elements result = new_elements;
    for (std::size_t i = 0; i < result.size(); ++i) {
        std::int64_t old = alignment.old_index[i];
        if (old != Alignment::unmatched) result[i] = translated[static_cast<std::size_t>(old)];
    }
    return result;
}

MergeCounts count_fates(const Elements& new_elements, const Alignment& alignment)
{
    MergeCounts counts;
    for (std::size_t i = 0; i < new_elements.size(); ++i) {
        KindCounts& kind = new_elements[i].is_run() ? counts.runs : counts.pieces;
        switch (alignment.fate[i]) {
        case Fate::kept: ++kind.carried; break;
        case Fate::changed: ++kind.changed; break;
        case Fate::added: ++kind.added; break;
        }
    }
    counts.runs.removed = alignment.removed_runs;
    counts.pieces.removed = alignment.removed_pieces;
    return counts;
}

} // namespace detag::merge
