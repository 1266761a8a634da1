// Files read whole into memory, for the programs that hold a document at once (detag-po,
// detag-merge): only a regular file is read, and its status is kept as it was opened, to
// tell which file it is and how open its outputs may be (detag/commit.h).
#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>

namespace detag {

struct WholeFile {
    std::string path;
    std::string bytes;
    struct stat status {}; // as the file was opened
};

// Reads the regular file `path` whole: a FIFO is not waited for, a device, socket or
// directory is refused before any read. Nothing on failure, with the reason in `reason`.
std::optional<WholeFile> read_whole_file(const std::string& path, std::string& reason);

// What a file of the status `st` is, for a message: "a regular file", "a directory",
// "a character device", "a block device", "a FIFO", "a socket", "a symbolic link".
const char* file_kind(const struct stat& st);

} // namespace detag
