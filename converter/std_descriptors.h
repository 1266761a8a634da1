#pragma once

namespace detag {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file the run
// opens can take the number and receive the console's bytes.
void open_missing_std_descriptors();

} // namespace detag
