// What every program on the engine needs of the system: its standard descriptors, and
// writes that go through whole.
#pragma once

#include <cstddef>
#include <string>

namespace detag {

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file the run
// opens can take the number and receive the console's bytes.
void open_missing_std_descriptors();

// Writes all of [data, data+size) to `fd`, going on after interrupted and partial writes;
// false when a write failed (errno tells why).
bool write_all(int fd, const void* data, std::size_t size);

// The system's text for an errno value, for a note.
std::string error_reason(int error);

} // namespace detag
