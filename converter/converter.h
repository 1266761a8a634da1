#pragma once

namespace detag {

// One run of the converter: the command line in, the exit status out.
int run_converter(int arg_c, const char* const* argv);

} // namespace detag
