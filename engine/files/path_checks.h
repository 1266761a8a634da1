// Small checks on paths shared by the files of the outputs.
#pragma once

#include <string>
#include <sys/stat.h>

namespace detag {

// A folder as a path to open: "" (the current directory) as ".".
inline std::string folder_or_current(const std::string& folder) { return folder.empty() ? "." : folder; }

// Whether `path` names a regular file itself (a symbolic link is not followed); its status
// in `st`.
inline bool is_regular(const std::string& path, struct stat& st)
{
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

inline bool is_regular(const std::string& path)
{
    struct stat st;
    return is_regular(path, st);
}

} // namespace detag
