// Names and files of the outputs. An output is written to a temporary file beside its
// name and renamed over that name only when the run succeeds, so a failed or interrupted
// run leaves the old file as it was and no temporary file behind.
#pragma once

#include "byte_io.h"

#include <string>
#include <string_view>

namespace detag {

// The source path without its last three characters, whatever they are, then `ext`.
std::string make_file_name(const std::string& source, std::string_view ext);

// Makes an existing file readable and writable by its owner. A missing file, a refused
// change and anything but a regular file (a symbolic link is never followed) are ignored.
void set_normal_attributes(const std::string& path);

// Removes the temporary files of the run when SIGINT, SIGTERM or SIGHUP ends it. A signal
// that was ignored when the run started (nohup, a background job) is left ignored.
void install_cleanup_handlers();

class OutputFile;

// Puts finished files in place of the old ones, all or (on a failed rename) as many as
// could be; an interrupting signal waits until all are in place, so a pair is never left
// half old and half new by one.
bool commit_all(std::initializer_list<OutputFile*> files);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Prepares a new, empty file that will replace `path`. False when it cannot be made:
    // a directory stands at `path`, or its folder takes no new file.
    bool create(const std::string& path);
    ByteWriter& out() { return out_; }
    int fd() const { return fd_; }

    // Writes what is buffered and closes the file; false when any write failed.
    bool finish();
    // Puts the finished file in place of the old one.
    bool commit();
    // Drops the new file, leaving any old one untouched.
    void discard();

private:
    std::string path_;
    std::string temp_path_;
    int slot_ = -1;  // entry in the table that the signal handler cleans up
    int fd_ = -1;
    ByteWriter out_;
};

} // namespace detag
