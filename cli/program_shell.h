// The shell every command-line program on the engine (detag-merge, detag-po) runs in: the
// start of the process, the command line's common answers (help, version, usage errors)
// and the end of a run (its report sent, its exit status, running out of memory).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace detag::cli {

// What the command line asks for.
enum class Parsed { run, done, usage_error };

// Reports a usage error, with where to find help.
Parsed usage_error(const std::string& reason);
// Answers --help with `text`, --version with the program's version.
Parsed show_help(std::string_view text);
Parsed show_version();
// The usage error of getopt's answer `option` ':' (the option `arg` needs an argument) or
// '?' (an unknown option).
Parsed option_error(int option, const char* arg);

struct ProgramRun {
    std::string_view name;                        // the program's, before every message
    std::function<Parsed(int, char**)> parse;     // the command line
    std::function<bool()> run;                    // the run the command line asked for
    std::function<bool()> written = [] { return false; }; // whether the run's files are in place
    std::string_view written_note = "the file was written"; // for a message once they are
};

// Runs a program: the standard descriptors opened where closed, a reader that went away
// and a file size limit made failed writes, the command line read, the run made and its
// report sent. Running out of memory ends the run with an error. The exit status: 0 done,
// 1 failed (also when the report could not be sent), 2 a usage error.
int run_program(int argc, char** argv, const ProgramRun& program);

} // namespace detag::cli
