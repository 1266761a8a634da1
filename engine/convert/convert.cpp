#include "detag/engine.h"

#include "engines.h"

namespace detag {

ConvertResult convert(const ConvertRequest& request, ConvertNames& names, EngineReports& reports)
{
    if (request.mode == ConvertMode::rebuild) return rebuild_file(request, names, reports);
    return separate_file(request, names, reports);
}

} // namespace detag
