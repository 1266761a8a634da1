/*
 * Hands the shared program runner two callbacks that meet in one Request: parsing fills it, then
 * the run picks the command from it.
 */
#include "po_run.h"

#include "messages.h"

namespace detag::po {

int run_program(int argc, char** argv)
{
    // Both callbacks hold this by reference, so it must outlive the call below.
    Request request;
    return cli::run_program(argc, argv,
                            {.name = "detag-po",
                             .parse = [&request](int count, char** args) { return parse_command_line(count, args, request); },
                             .run = [&request] {
                                 switch (request.command) {
                                 case Command::extract: return run_extract(request);
                                 case Command::build: return run_build(request);
                                 case Command::update: return run_update(request);
                                 }
                                 // Reached only if command is none of the three.
                                 return false;
                             }});
}

} // namespace detag::po
