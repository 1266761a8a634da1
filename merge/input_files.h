// The files detag-merge reads, held whole in memory.
#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>

namespace detag::merge {

struct InputFile {
    std::string path;
    std::string bytes;
    struct stat status {}; // as the file was opened: which file it is, its permission bits
};

// Reads a regular file whole. On failure returns nothing and leaves the system's reason
// in `reason`.
std::optional<InputFile> read_input(const std::string& path, std::string& reason);

} // namespace detag::merge
