#pragma once

namespace detag {

// Writes the banner and the usage text to standard output.
void help_screen();

} // namespace detag
