// How the engines use the machine: the instruction set of the scanning kernels and the
// threads that share a large file. Chosen from the machine when the program starts; tests
// and benchmarks set them in process. No environment variable changes them.
#pragma once

#include "vector_level.h"

#include <cstddef>
#include <cstdint>

namespace detag {

struct EngineSettings {
    VectorLevel vector_level;    // the kernels of the separation's scanner
    unsigned threads;            // for a large file; 1: one pass on the calling thread
    std::size_t chunk_size;      // bytes of the source (or of the text file) per unit of work
    std::int64_t parallel_from;  // the smallest file shared among threads
};

// The settings for this machine: its best level, a thread per processor it may run on.
EngineSettings machine_engine_settings();

// The settings in force, initially machine_engine_settings().
EngineSettings& engine_settings();

} // namespace detag
