// The runs of detag-po's two commands, and the program around them.
#pragma once

#include "command_line.h"

namespace detag::po {

bool run_extract(const Request& request);
bool run_build(const Request& request);

int run_program(int argc, char** argv);

} // namespace detag::po
