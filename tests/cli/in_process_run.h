// Runs the converter linked into this test program inside the process, as a separate
// program would run: in a given folder, with standard output, standard error and the
// channel caught in memory files and standard input on /dev/null. The test program links
// one build's converter core (detag_core or detagd_core).
#pragma once

#include "run_program.h"

#include <string>
#include <vector>

namespace testing_support {

// Runs `program` (the name it is given as argv[0]) with `args` in `dir`; an argument "{g}"
// or "{g+N}" names the channel's descriptor (plus N), which is open on a memory file.
RunResult run_in_process(const std::string& dir, const std::string& program, const std::vector<std::string>& args);

} // namespace testing_support
