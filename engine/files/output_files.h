// Names and files of the outputs. An output is written to an unnamed temporary file beside
// its name and put in place of the old file only when the run succeeds, all outputs of the
// run together: a failed or interrupted run leaves every old output as it was and no
// temporary file behind.
#pragma once

#include "byte_io.h"
#include "detag/commit.h"

#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace detag {

// The backup name for the file `path`: NAME.~N~, with N one more than the highest of the
// folder, as cp --backup=numbered chooses it.
std::string next_backup_name(const std::string& path);
// The numbers N of the backups NAME.~N~ of `path` in its folder, lowest first.
std::vector<unsigned long long> backup_numbers(const std::string& path);
// Whether the folder, and `max_name` (0: no limit of the program's own), take that name.
bool backup_name_fits(const std::string& backup, std::size_t max_name);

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
    // `max_name` limits the backup's name (0: only the system's limit).
    bool create(const std::string& path, mode_t mode, KeepOld keep = KeepOld::never, std::size_t max_name = 0);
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
    std::size_t max_name_ = 0;
    std::string kept_as_;
    std::string what_failed_;
    int error_ = 0;
    bool keep_failed_ = false;
};

} // namespace detag
