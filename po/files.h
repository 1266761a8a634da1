// The files detag-po reads, held whole in memory, and the one it writes, put in place of
// the old file only when everything has gone well.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace detag::po {

struct InputFile {
    std::string path;
    std::string bytes;
    struct stat status {};
};

// Reads a regular file whole; on failure reports why and returns nothing.
std::optional<InputFile> read_input(const std::string& path);

// Whether writing `output` would take away one of `inputs` (the same file by another
// name, a link or a case-insensitive file system); reports which.
bool output_takes_input(const std::string& output, const std::vector<const InputFile*>& inputs);

enum class KeepOld { never, if_different };

// Writes `bytes` as `path` through the all-or-nothing commit: the new file takes the old
// one's permission bits, or those of `made_from` where there is none. With
// KeepOld::if_different an old file whose bytes differ is kept as a numbered backup, with
// a warning. Reports and returns false on failure, the old file untouched.
bool commit_output(const std::string& path, std::string_view bytes, const InputFile& made_from, KeepOld keep);

} // namespace detag::po
