// What detag-po shows: its report on standard output, collected and written once at the
// end; errors, warnings and notes on standard error, each a line that begins "detag-po: "
// (cli/program_messages.h).
#pragma once

#include "program_messages.h"

namespace detag::po {

using cli::flush_output;
using cli::report_error;
using cli::report_note;
using cli::report_warning;
using cli::write_output;

using cli::shown_name;

} // namespace detag::po
