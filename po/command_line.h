// The command line of detag-po:
//   detag-po extract [-o TEMPLATE] [--charset NAME] [--skip NAME]... DOCUMENT... {i | h | c ON OFF}
//   detag-po build [-o OUTPUT] [--charset NAME] [--use-fuzzy] [--keep PERCENT] [--keep-lang] DOCUMENT TRANSLATION.po [i | h | c ON OFF]
//   detag-po update [--charset NAME] DOCUMENT TRANSLATION.po [i | h | c ON OFF]
#pragma once

#include "program_shell.h"

#include "markup_kind.h"
#include "skipped_elements.h"

#include <optional>
#include <string>
#include <vector>

namespace detag::po {

enum class Command { extract, build, update };

struct Request {
    Command command = Command::extract;
    std::vector<std::string> documents; // build, update: one
    std::string translation;            // build, update: the PO file
    std::optional<std::string> output;  // -o
    bool use_fuzzy = false;
    double keep_percent = 0;            // build: below this share translated, nothing is written
    bool keep_lang = false;             // build: the page's lang and dir as they stand
    MarkupChoice markup;
    bool markup_named = false;          // build and update take the PO header's when not
    std::optional<std::string> charset; // the documents' charset, as iconv names it
    SkippedElements skipped;            // --skip: elements whose content is left out
    bool skip_named = false;            // build and update take the PO header's when not
};

using cli::Parsed;

// Reads the arguments into `request`. `done`: --help or --version has been answered.
// `usage_error`: the reason has gone to standard error.
Parsed parse_command_line(int argc, char** argv, Request& request);

} // namespace detag::po
