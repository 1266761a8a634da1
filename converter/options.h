#pragma once

#include "run_state.h"

namespace detag {

// Reads the option letters after the source path into `run`. Only the first character of
// an argument counts; the arguments that C, c and g take are examined as options in their
// own turn. Returns false when C or c lacks its two arguments or g its one.
bool scan_options(RunState& run, int arg_c, const char* const* argv);

// A decimal number as the C library's atoi reads it (blanks, a sign, digits), saturated.
long long parse_handle_number(const char* text);

} // namespace detag
