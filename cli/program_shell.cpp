#include "program_shell.h"

#include "program_messages.h"

#include "detag/system.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <stdexcept>

namespace detag::cli {

Parsed usage_error(const std::string& reason)
{
    report_error(reason + "\nTry '" + program_name() + " --help' for more information.");
    return Parsed::usage_error;
}

Parsed show_help(std::string_view text)
{
    write_output(text);
    return Parsed::done;
}

Parsed show_version()
{
    write_output(program_name() + " (detag) " DETAG_VERSION "\n");
    return Parsed::done;
}

Parsed option_error(int option, const char* arg)
{
    if (option == ':') return usage_error(std::string("option '") + arg + "' needs an argument");
    return usage_error(std::string("unknown option '") + arg + "'");
}

int run_program(int argc, char** argv, const ProgramRun& program)
{
    set_program_name(program.name);
    open_missing_std_descriptors();
    std::signal(SIGPIPE, SIG_IGN); // a reader that went away is a failed write, not the end
    std::signal(SIGXFSZ, SIG_IGN); // a file size limit is a failed write too

    switch (program.parse(argc, argv)) {
    case Parsed::done: return flush_output() ? 0 : 1;
    case Parsed::usage_error: return 2;
    case Parsed::run: break;
    }
    int status = 1;
    // Every output is put in place at the end of a run: one that runs out of memory before
    // has written nothing.
    try {
        status = program.run() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        report_error(program.written() ? "out of memory after " + std::string(program.written_note) + ": its report is not complete"
                                       : "out of memory: nothing was written");
    } catch (const std::length_error&) {
        report_error(program.written() ? "a file too large to be held in memory, after " + std::string(program.written_note) +
                                             ": its report is not complete"
                                       : "a file is too large to be held in memory: nothing was written");
    }
    if (!flush_output()) {
        report_error((program.written() ? std::string(program.written_note) + ", but its report could not be: "
                                        : std::string("cannot write the report to standard output: ")) +
                     std::strerror(errno));
        status = 1;
    }
    return status;
}

} // namespace detag::cli
