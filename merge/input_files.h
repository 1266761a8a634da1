// The files detag-merge reads, held whole in memory, and what tells one file from another.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace detag::merge {

// A file as the system knows it, however it is named: by a link, another path or the
// case of a name on a case-insensitive file system.
struct FileId {
    dev_t device;
    ino_t inode;
    bool operator==(const FileId&) const = default;
};

struct InputFile {
    std::string path;
    std::string bytes;
    FileId id{};
};

// Reads a regular file whole. On failure returns nothing and leaves the system's reason
// in `reason`.
std::optional<InputFile> read_input(const std::string& path, std::string& reason);

// The file that `path` names now (symbolic links followed), when there is one.
std::optional<FileId> existing_file(const std::string& path);

} // namespace detag::merge
