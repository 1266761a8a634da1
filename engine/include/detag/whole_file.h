// Files read whole into memory, for the programs that hold a document at once (detag-po,
// detag-merge): only a regular file is read, and its status is kept as it was opened, to
// tell which file it is and how open its outputs may be (detag/commit.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// Reads the regular file `path` as read_whole_file does, handing `piece` its bytes in
// order, at most `piece_size` at a time, so that a large file is never held whole: the
// WholeFile returned keeps its name and status, its bytes empty. `opened`, where given, is
// told the file's status once it is open, before the first piece. Nothing on failure, with
// the reason in `reason`; the pieces handed before a failed read are no whole file then.
std::optional<WholeFile> read_file_in_pieces(const std::string& path, std::size_t piece_size,
                                             const std::function<void(std::string_view)>& piece, std::string& reason,
                                             const std::function<void(const struct stat&)>& opened = {});

// What a file of the status `st` is, for a message: "a regular file", "a directory",
// "a character device", "a block device", "a FIFO", "a socket", "a symbolic link".
const char* file_kind(const struct stat& st);

} // namespace detag
