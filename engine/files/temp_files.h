// Temporary files beside the outputs. An unnamed one (O_TMPFILE) vanishes with the process,
// however the process ends, and is given a name only at the commit. Where the file system
// has no unnamed files, a named one is made instead, and a signal that ends the run removes
// it on the way out.
#pragma once

#include <csignal>
#include <string>

namespace detag {

// Holds back, for as long as it lives, every signal that would end the run and can be
// caught, so that a commit is not cut in two by one.
class SignalBlock {
public:
    SignalBlock();
    ~SignalBlock();
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t old_;
};

// A new unnamed file in `folder` ("" for the current directory), open for reading and
// writing with the permission bits `mode`. -1 with errno when it cannot be made:
// unnamed_files_missing() then tells whether the file system has no such files at all.
int open_unnamed_temp(const std::string& folder, mode_t mode);
bool unnamed_files_missing(int error);

// A new file with a fresh hidden name in `folder`, open for reading and writing: -1 with
// errno when the folder takes no new file. The name is kept where the signal handlers
// find it.
int open_named_temp(const std::string& folder, mode_t mode, std::string& name);

// Gives the unnamed file `fd` a fresh hidden name in `folder`; false with errno.
bool name_unnamed_temp(int fd, const std::string& folder, std::string& name);

// A fresh hidden name in `folder` for a hard link to the entry `path` (a symbolic link is
// linked, not followed); false with errno.
bool link_to_temp_name(const std::string& path, const std::string& folder, std::string& name);

// Removes a temporary name, if any, and forgets it.
void remove_temp_name(std::string& name);
// Forgets a temporary name that now belongs to a file kept under another name.
void forget_temp_name(std::string& name);

} // namespace detag
