// What detag-merge shows: its report on standard output, collected and written once at the
// end; errors, warnings and notes on standard error, each a line that begins "detag-merge: ".
#pragma once

#include "program_messages.h"

namespace detag::merge {

using cli::flush_output;
using cli::report_error;
using cli::report_note;
using cli::report_warning;
using cli::stream_output;
using cli::write_output;

inline std::string shown_name(const std::string& name, int fd = 1) { return cli::shown_name(name, fd); }

} // namespace detag::merge
