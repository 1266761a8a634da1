// Runs a program whose console is a pipe that is all but full, so that the run waits at a
// known point of its console output, whatever the speed of the machine: there `act` is
// called, then the pipe is drained and the run goes on, unless `act` ended it.
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

struct StalledRun {
    std::string out; // standard output, without the filler that stalled it
    int status = -1; // exit status; 128 + signal when a signal ended it
};

// Starts `program` with `args` in `dir` without waiting for it, its standard descriptors
// on /dev/null and no core file; `in_child`, when given, is then called in the child (to
// point a descriptor elsewhere, or to set the environment).
pid_t spawn(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
            const std::function<void()>& in_child = {});

// The pipe has room for `until`, the console output up to the point of the stall, and for
// 3 bytes more, which no further console write fits into. `act` is called once `until`
// is in the pipe. Fails the test when the run ends before that.
// `ignored_signal`, when not 0, is ignored in the program from its start, as nohup does;
// `in_child`, when given, is called in the child just before the program starts.
StalledRun run_stalled(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                       const std::string& until, const std::function<void(pid_t)>& act, int ignored_signal = 0,
                       const std::function<void()>& in_child = {});

} // namespace testing_support
