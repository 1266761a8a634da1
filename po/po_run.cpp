#include "po_run.h"

#include "messages.h"

#include "detag/system.h"

#include <cerrno>
#include <csignal>
#include <cstring>

namespace detag::po {

int run_program(int argc, char** argv)
{
    cli::set_program_name("detag-po");
    open_missing_std_descriptors();
    std::signal(SIGPIPE, SIG_IGN); // a reader that went away is a failed write, not the end
    std::signal(SIGXFSZ, SIG_IGN); // a file size limit is a failed write too

    Request request;
    switch (parse_command_line(argc, argv, request)) {
    case Parsed::done: return flush_output() ? 0 : 1;
    case Parsed::usage_error: return 2;
    case Parsed::run: break;
    }
    bool (*const run)(const Request&) = request.command == Command::extract ? run_extract
                                        : request.command == Command::build ? run_build
                                                                             : run_update;
    int status = run(request) ? 0 : 1;
    if (!flush_output()) {
        report_error(std::string("cannot write to standard output: ") + std::strerror(errno));
        status = 1;
    }
    return status;
}

} // namespace detag::po
