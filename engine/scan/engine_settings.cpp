#include "detag/engine.h"

#include <algorithm>
#include <sched.h>

namespace detag {

namespace {

// Processors this process may run on (taskset and cgroups narrow them).
unsigned usable_processors()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

} // namespace

EngineSettings machine_engine_settings()
{
    EngineSettings settings;
    settings.vector_level = machine_vector_levels().front();
    // Past eight the writing of the outputs, not the scan, sets the pace; each thread adds
    // its buffers to the memory in use.
    settings.threads = std::min(usable_processors(), 8u);
    settings.chunk_size = 256 * 1024;
    settings.parallel_from = 2 * 1024 * 1024;
    settings.shared_rebuild_from = 200;
    return settings;
}

EngineSettings& engine_settings()
{
    static EngineSettings settings = machine_engine_settings();
    return settings;
}

} // namespace detag
