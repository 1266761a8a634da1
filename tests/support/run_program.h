// Runs a built program in a directory and collects everything it leaves: standard output,
// standard error, the bytes of its front-end channel and its exit status. The program runs
// with umask 022.
#pragma once

#include "scratch_files.h"

#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace testing_support {

struct RunOptions {
    std::string dir;                // working directory of the program
    // The arguments after the program name; "{g}" becomes the channel's descriptor, and
    // "{g+N}" that number plus N.
    std::vector<std::string> args;
    rlim_t file_size_limit = RLIM_INFINITY;
    bool channel_reader_gone = false; // close the channel's read end before the program runs
    // Called in the child just before the program starts (its descriptors are set up):
    // to close a descriptor, point one elsewhere, or set the environment.
    std::function<void()> in_child = {};
};

struct RunResult {
    std::string out;
    std::string err;
    std::string channel;  // bytes read from the channel pipe (when "{g}" was among the args)
    int status = -1;      // exit status; 128 + signal when a signal ended it
};

RunResult run_program(const std::string& program, const RunOptions& options);

// Replaces the seconds of every summary line ("... bytes in N seconds", with or without the
// console's full stop) by 0, since a run may take a second or more on a busy machine.
std::string normalize_seconds(std::string text);

// Shows bytes with escapes, so that a failed comparison can be read.
std::string visible(const std::string& bytes);

} // namespace testing_support
