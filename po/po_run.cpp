#include "po_run.h"

#include "messages.h"

namespace detag::po {

int run_program(int argc, char** argv)
{
    Request request;
    return cli::run_program(argc, argv,
                            {.name = "detag-po",
                             .parse = [&request](int count, char** args) { return parse_command_line(count, args, request); },
                             .run = [&request] { return request.command == Command::extract ? run_extract(request) : run_build(request); }});
}

} // namespace detag::po
