// Names and files of the outputs. An output is written to an unnamed temporary file beside
// its name and put in place of the old file only when the run succeeds, all outputs of the
// run together: a failed or interrupted run leaves every old output as it was and no
// temporary file behind.
#pragma once

#include "byte_io.h"
#include "detag/commit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace detag {

// The highest N of the folder's backups of the file `path`, NAME.~N~ (0: none), as
// cp --backup=numbered counts them; numbers of 10^9 and above are not counted, so that a
// planted NAME.~999999999999999999~ cannot stop every later backup.
unsigned long highest_backup_number(const std::string& path);
std::string backup_name(const std::string& path, unsigned long number);
// The numbers N of the backups NAME.~N~ of `path` in its folder, lowest first (numbers of
// 10^9 and above not counted).
std::vector<unsigned long long> backup_numbers(const std::string& path);

// What stands at the output name `path` that no output may replace, for a message ("a
// character device", "a symbolic link to a FIFO"); empty where nothing stands, or a regular
// file, a symbolic link to one or to nothing (the link is replaced, its target is left as it
// is), or a directory (refused on its own).
std::string unreplaceable_kind(const std::string& path);

class OutputFile;

// The old file at an output's name compared with the new file's bytes as they are written,
// so that the commit need not read both files again: one read of the old file, alongside
// the writes, which stops at the first difference. The commit takes its answer only for
// the file it compared, unchanged since (the same inode, size and times), and only when
// every byte of the new file went by in order; otherwise it compares the two files itself.
class OldFileComparison final : public WriteWatcher {
public:
    OldFileComparison() = default;
    OldFileComparison(const OldFileComparison&) = delete;
    OldFileComparison& operator=(const OldFileComparison&) = delete;
    ~OldFileComparison() { give_up(); }

    // Opens the old file at `path` for the new file `new_fd`; nothing to compare where no
    // regular file stands there, or one changed so lately that its times might not show a
    // second change: within the last second, or the last tenth of one where its times
    // show parts of a second.
    void start(const std::string& path, int new_fd);
    void written(const unsigned char* data, std::size_t size) override;
    // Whether the comparison answers for the old file now at `path` and the new file of
    // `new_size` bytes; `same` then tells whether their bytes are the same.
    bool answer(const std::string& path, std::int64_t new_size, bool& same) const;

private:
    void give_up();

    int old_fd_ = -1;
    int new_fd_ = -1;
    struct stat old_status_ {};
    std::int64_t compared_ = 0; // the new file's bytes from its start that went by
    bool differs_ = false;
    std::unique_ptr<unsigned char[]> old_bytes_;
};

// Puts finished files in place of their old ones under the folder's lock: all of them, or,
// when one cannot be put in place, none (those already in place are put back). Old files
// that hold other bytes than the new ones are first kept as backups (KeepOld). Only
// regular files are exchanged: a directory made at an output name during the run is put
// back, and the commit fails. Catchable signals wait until it is done. False when one
// failed; its failure() says why. `on_wait` hears of a wait for the folder's lock.
bool commit_all(const std::vector<OutputFile*>& files, const LockWaitNote& on_wait = {});

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { discard(); }

    // Prepares a new, empty file that will replace `path`. It takes the permission bits
    // of the regular file it replaces (never read through a symbolic link), or 0666 less
    // the umask, and of those only the ones `allowed` (new_output_mode). False when the
    // name cannot be replaced, found out here rather than after the scan: a directory, a
    // mount point, a device, a FIFO, a socket or a symbolic link to anything but a regular
    // file stands there (unreplaceable_kind), the old file or its folder is immutable, a
    // sticky folder protects a file of another user, or the folder takes no new file.
    // `keep` tells whether the old file is kept.
    bool create(const std::string& path, mode_t allowed, KeepOld keep = KeepOld::never);
    ByteWriter& out() { return out_; }
    // The file system's room taken ahead of the writes (ByteWriter::take_room_ahead), for
    // an output written in many blocks; finish() gives back what the bytes did not take.
    void take_room_ahead() { out_.take_room_ahead(); }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    KeepOld keep() const { return keep_; }
    const OldFileComparison& comparison() const { return comparison_; }

    // Writes what is buffered and cuts the file back to its bytes; false when any write
    // failed.
    bool finish();
    // Drops the new file, leaving any old one untouched.
    void discard();

    // Whether creating, writing or committing the file failed, and why, for a note: the
    // name, what could not be done and the system's reason.
    bool has_failure() const { return !what_failed_.empty(); }
    std::string failure() const;
    // Whether what failed was keeping the old file (the output's creation error).
    bool failed_to_keep() const { return keep_failed_; }
    // The backup name of the old file after a commit that kept it; empty otherwise.
    const std::string& kept_as() const { return kept_as_; }

private:
    friend bool commit_all(const std::vector<OutputFile*>& files, const LockWaitNote& on_wait);
    // `error` 0: no reason of the system's to give.
    bool set_failure(std::string_view what, int error);

    std::string path_;
    std::string folder_;
    std::string temp_name_; // the new file's name before the commit; empty while unnamed
    int fd_ = -1;
    ByteWriter out_;
    OldFileComparison comparison_;
    KeepOld keep_ = KeepOld::never;
    std::string kept_as_;
    std::string what_failed_;
    int error_ = 0;
    bool keep_failed_ = false;
};

} // namespace detag
