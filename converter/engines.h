// The converter's two operations. They read their settings from the run state, leave their
// counters there and report through the reporting functions; a failure has been reported
// and sets run.return_err to 1.
#pragma once

#include "messages.h"
#include "report.h"
#include "run_state.h"

namespace detag {

// Separates the source into the code/text pair or the plain-text file.
void detag_file(RunState& run);

// Rebuilds the document from its code/text pair.
void undetag_file(RunState& run);

// Reports `error` as the run's final message and marks the run failed.
inline void fail(RunState& run, const FatalError& error)
{
    emit_fatal(error);
    run.return_err = 1;
}

} // namespace detag
