// The command line of detag-merge:
//   detag-merge [--pair TEXTFILE] OLD NEW {i | h | c ON OFF}
#pragma once

#include "program_shell.h"

#include "detag/markup.h"

#include <string>

namespace detag::merge {

struct Request {
    std::string old_document;
    std::string new_document;
    std::string pair_text;  // the translated text file: OLD's, or the one given with --pair
    std::string pair_code;  // the code file beside it
    Markup markup{};
};

using cli::Parsed;

// Reads the arguments into `request`. `done`: --help or --version has been answered.
// `usage_error`: the reason has gone to standard error.
Parsed parse_command_line(int argc, char** argv, Request& request);

} // namespace detag::merge
