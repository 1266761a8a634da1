/*
 * Runs the operation that the request's mode selects and turns running out of memory into a
 * reported failure; other exceptions pass through to the caller.
 */
#include "detag/engine.h"

#include "engines.h"

#include <new>

namespace detag {

ConvertResult convert(const ConvertRequest& request, ConvertNames& names, EngineReports& reports)
{
    try {
        if (request.mode == ConvertMode::rebuild) return rebuild_file(request, names, reports);
        return separate_file(request, names, reports);
    } catch (const std::bad_alloc&) {
        // The outputs, unnamed until the commit, went with the run's stack: nothing is replaced.
        reports.note("there is not enough memory for " + request.source + ": nothing was replaced");
        // The failure names the output the mode would have written; rebuild leaves the switch for
        // the return below it.
        switch (request.mode) {
        case ConvertMode::pair: return fail(reports, EngineFailure::pair_not_written);
        case ConvertMode::plain_text: return fail(reports, EngineFailure::plain_not_written);
        case ConvertMode::rebuild: break;
        }
        return fail(reports, EngineFailure::rebuilt_not_written);
    }
}

} // namespace detag
