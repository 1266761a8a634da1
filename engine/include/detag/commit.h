// The all-or-nothing commit of a program's outputs. Each output is written to an unnamed
// temporary file beside its name and put in place of the old file only when the whole set
// is finished, all together under the folder's lock: a failed or interrupted run leaves
// every old output as it was and no temporary file behind. An old file whose bytes differ
// from the new one's is first kept as a numbered backup, NAME.~N~. Before anything is written, a program
// checks that no output would replace a file it reads (output_takes_file). Only a regular
// file is replaced: a name where a device, a FIFO, a socket, a directory or a symbolic link
// to any of them stands is refused (a symbolic link to a regular file is replaced itself,
// its target left as it is).
//
// A program that writes a set of outputs:
//   OutputSet outputs;
//   if (!outputs.add(name, new_output_mode(input_status), KeepOld::...)) -> outputs.failures()
//   outputs.write(0, bytes); ...
//   if (!outputs.commit(on_wait)) -> outputs.failures(); then outputs.kept() for the backups made
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace detag {

// The source path without its last three characters, whatever they are, then `ext`.
std::string make_file_name(const std::string& source, std::string_view ext);

// The folder part of a path with its closing slash; "" for the current directory.
std::string folder_of(const std::string& path);

// The name after the folder part of a path.
std::string base_name(const std::string& path);

// Makes an existing file readable and writable by its owner. A missing file, a refused
// change and anything but a regular file (a symbolic link is never followed) are ignored.
void set_normal_attributes(const std::string& path);

// Whether putting a new file in place of the name `output` would take away the file with
// the status `file`, reached as `path`: `output` is that file by the same path, through a
// symbolic link or on a file system that ignores case. A hard link under another name is
// not: the commit replaces that name alone, and the file stays under its own.
bool output_takes_file(const std::string& output, const struct stat& file, const std::string& path);

// The permission bits an output made from the file with the status `file` may have at
// most: no read, write or search bit for group or others that the file lacks. The output
// takes the bits of the regular file it replaces, or 0666 less the umask, within these;
// an output made from several files takes what each allows (`&`): an output is never more
// open than any file whose bytes it holds.
mode_t new_output_mode(const struct stat& file);

// Called once, at once, when a run starts to wait for another run's lock on a folder,
// with the note to show ("waiting for another run on FOLDER").
using LockWaitNote = std::function<void(const std::string& note)>;

// Holds a lock on a folder for as long as it lives: exclusive while a commit puts files in
// place, shared while a rebuild opens its pair, so that no run reads or writes a pair made
// of two runs. A lock that another run holds is waited for 10 seconds at most, so that
// nobody who can read the folder can hang a run: then held() is false. Where the folder
// cannot be opened, no lock is taken and held() is true.
class FolderLock {
public:
    FolderLock(const std::string& folder, bool exclusive, const LockWaitNote& on_wait = {});
    ~FolderLock() { release(); }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool held() const { return held_; }
    // The note for a lock that was not had in time.
    std::string refusal() const;
    void release();

private:
    std::string folder_;
    int fd_ = -1;
    bool held_ = true;
};

// Whether the old file that an output replaces is kept as a numbered backup, NAME.~N~,
// when its bytes differ from the new file's (times prove nothing: a touch, a git clone or
// a coarse clock make them equal) and it is not equal to its own newest backup.
enum class KeepOld {
    never,        // made again at will from files the run never changes
    with_pair,    // a file of a pair: when either file is kept, both are, with one N, so
                  // that a kept pair always rebuilds
    if_different, // a file of its own
};

// A set of outputs put in place together.
class OutputSet {
public:
    OutputSet();
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;

    // Prepares the output `path` as the next of the set (see OutputFile in the library):
    // false when the name cannot be replaced, found out before anything is written.
    bool add(const std::string& path, mode_t mode, KeepOld keep = KeepOld::never);
    // Appends `bytes` to the output added `index`-th (from 0).
    void write(std::size_t index, std::string_view bytes);
    // Writes what is buffered and puts every output in place, or none.
    bool commit(const LockWaitNote& on_wait = {});
    // Why creating, writing or committing failed, one note per output that failed.
    std::vector<std::string> failures() const;
    // Each old file kept by the commit, as (its name, its backup name).
    std::vector<std::pair<std::string, std::string>> kept() const;

private:
    struct Files;
    std::unique_ptr<Files> files_;
};

} // namespace detag
