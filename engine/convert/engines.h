// The engine's two operations behind convert(). Each names the run's files in `names`,
// reports through `reports` and returns what it did; a failure has been reported.
#pragma once

#include "detag/engine.h"

namespace detag {

// Separates the source into the code/text pair or the plain-text file.
ConvertResult separate_file(const ConvertRequest& request, ConvertNames& names, EngineReports& reports);

// Rebuilds the document from its code/text pair.
ConvertResult rebuild_file(const ConvertRequest& request, ConvertNames& names, EngineReports& reports);

// Reports `failure` as the run's last report; the result of a failed run.
inline ConvertResult fail(EngineReports& reports, EngineFailure failure)
{
    reports.fatal(failure);
    return {};
}

} // namespace detag
