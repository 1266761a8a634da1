// Names and files of the outputs. An output is written to an unnamed temporary file beside
// its name and put in place of the old file only when the run succeeds, all outputs of the
// run together: a failed or interrupted run leaves every old output as it was and no
// temporary file behind.
#pragma once

#include "byte_io.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace detag {

// The source path without its last three characters, whatever they are, then `ext`.
std::string make_file_name(const std::string& source, std::string_view ext);

// The folder part of a path with its closing slash; "" for the current directory.
std::string folder_of(const std::string& path);

// Makes an existing file readable and writable by its owner. A missing file, a refused
// change and anything but a regular file (a symbolic link is never followed) are ignored.
void set_normal_attributes(const std::string& path);

// Whether putting a new file in place of the name `output` would take away the file with
// the status `file`, reached as `path`: `output` is that file by the same path, through a
// symbolic link or on a file system that ignores case. A hard link under another name is
// not: the commit replaces that name alone, and the file stays under its own.
bool output_takes_file(const std::string& output, const struct stat& file, const std::string& path);

// The permission bits for a new output that replaces no file, from those of the file it is
// made from (status `file`): never more open than that file, nor than the umask allows.
mode_t new_output_mode(const struct stat& file);

// Holds a lock on a folder for as long as it lives: exclusive while a commit puts files in
// place, shared while a rebuild opens its pair, so that no run reads or writes a pair made
// of two runs. Where the folder cannot be opened, no lock is taken.
class FolderLock {
public:
    FolderLock(const std::string& folder, bool exclusive);
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    void release();

private:
    int fd_ = -1;
};

// Whether the old file that an output replaces holds a user's work, and is then kept as a
// numbered backup, NAME.~N~ with the next free N.
enum class KeepOld {
    never,          // made again at will from files the run never changes
    if_pair_edited, // a file of a pair: detag stamps both with one time, so a pair whose
                    // times differ, or of which one file is missing, was changed since
    if_different,   // a plain-text file: kept when its bytes differ from the new one's
};

// Whether the pair of old files `names` was changed since detag wrote it (see KeepOld).
bool pair_edited(const std::vector<std::string>& names);

// The backup name for the file `path`: NAME.~N~, with N one more than the highest of the
// folder, as cp --backup=numbered chooses it.
std::string next_backup_name(const std::string& path);
// Whether the folder, and the build's name limit, take that name.
bool backup_name_fits(const std::string& backup);

class OutputFile;

// Puts finished files in place of their old ones under the folder's lock: all of them, or,
// when one cannot be put in place, none (those already in place are put back). The files
// of a pair are stamped with one modification time; old files that hold a user's work are
// first kept as backups. Catchable signals wait until it is done. False when one failed;
// its failure() says why.
bool commit_all(const std::vector<OutputFile*>& files);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Prepares a new, empty file that will replace `path`. It takes the permission bits
    // of the file it replaces, or `mode` where there is none. False when the name cannot
    // be replaced, found out here rather than after the scan: a directory or a mount point
    // stands there, the old file or its folder is immutable, a sticky folder protects a
    // file of another user, or the folder takes no new file. `keep` tells whether the old
    // file is kept.
    bool create(const std::string& path, mode_t mode, KeepOld keep = KeepOld::never);
    // Whether the old file, if it is to be kept, can be: its backup name fits. Known
    // before the scan for a pair; the commit finds out again.
    bool can_keep_old();
    ByteWriter& out() { return out_; }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

    // Writes what is buffered; false when any write failed.
    bool finish();
    // Drops the new file, leaving any old one untouched.
    void discard();

    // Whether creating, writing or committing the file failed, and why, for a note: the
    // name, what could not be done and the system's reason.
    bool has_failure() const { return error_ != 0; }
    std::string failure() const;
    // Whether what failed was keeping the old file (the output's creation error).
    bool failed_to_keep() const { return keep_failed_; }
    // The backup name of the old file after a commit that kept it; empty otherwise.
    const std::string& kept_as() const { return kept_as_; }

private:
    friend bool commit_all(const std::vector<OutputFile*>& files);
    bool set_failure(std::string_view what, int error);
    bool keep_failure(const std::string& backup, int error);

    std::string path_;
    std::string folder_;
    std::string temp_name_; // the new file's name before the commit; empty while unnamed
    int fd_ = -1;
    ByteWriter out_;
    KeepOld keep_ = KeepOld::never;
    std::string kept_as_;
    std::string what_failed_;
    int error_ = 0;
    bool keep_failed_ = false;
};

} // namespace detag
