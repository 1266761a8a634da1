#include "detag/engine.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace detag {

namespace {

// Processors this process may run on (taskset and cgroups narrow them).
unsigned usable_processors()
{
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

// Threads of other processes running or waiting to run now, from the count of runnable
// threads in /proc/loadavg ("R/T", which counts this one); 0 when it cannot be read.
unsigned others_running()
{
    const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char line[128];
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (n <= 0) return 0;
    line[n] = '\0';
    const char* slash = nullptr;
    for (const char* c = line; *c != '\0' && slash == nullptr; ++c)
        if (*c == '/') slash = c;
    if (slash == nullptr) return 0;
    const char* digits = slash;
    while (digits > line && digits[-1] >= '0' && digits[-1] <= '9') --digits;
    const long running = std::strtol(digits, nullptr, 10);
    return running > 1 ? static_cast<unsigned>(running - 1) : 0;
}

} // namespace

unsigned threads_for_machine(unsigned usable, unsigned others)
{
    // Past eight the writing of the outputs, not the scan, sets the pace; each thread adds
    // its buffers to the memory in use.
    const unsigned most = std::min(usable, 8u);
    // A busy machine: a worker that waits for a processor holds up the chunks after its
    // own, and the threads cost more than they save; one pass is then the faster.
    const unsigned idle = usable > others ? usable - others : 0;
    return idle < 2 ? 1 : std::min(most, idle);
}

unsigned sharing_threads(const EngineSettings& settings)
{
    if (!settings.threads_by_load || settings.threads < 2) return settings.threads;
    return std::min(settings.threads, threads_for_machine(usable_processors(), others_running()));
}

EngineSettings machine_engine_settings()
{
    EngineSettings settings;
    settings.vector_level = machine_vector_levels().front();
    // The load is read only where a large file is about to be shared (sharing_threads).
    settings.threads = threads_for_machine(usable_processors(), 0);
    settings.threads_by_load = true;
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
