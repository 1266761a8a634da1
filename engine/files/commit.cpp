// The commit: every new output takes the place of its old file, or none does.
#include "output_files.h"
#include "path_checks.h"
#include "temp_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace detag {

namespace {

// How a new file took its place, and so how it is put back.
enum class Placed {
    not_yet,
    exchanged,  // the old file now has the temporary name
    created,    // there was no old file
    kept_old,   // the old file was linked to a temporary name, then replaced
    replaced,   // replaced with no way back (no exchange, no hard link)
};

struct Placement {
    Placed how = Placed::not_yet;
    std::string old_name; // kept_old: the old file's temporary name
};

bool missing(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// Exchanges the two names at once, where the C library offers it; otherwise fails as a
// kernel without the exchange does.
int exchange_names(const std::string& a, const std::string& b)
{
#if DETAG_HAVE_RENAMEAT2
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Puts the named new file `temp` in place of `path`.
bool place(const std::string& temp, const std::string& path, const std::string& folder, Placement& placement)
{
    if (exchange_names(temp, path) == 0) {
        // Only a regular file is replaced: a directory, a device, a FIFO or a socket made
        // there during the run goes back.
        struct stat swapped;
        if (::lstat(temp.c_str(), &swapped) == 0 && (S_ISDIR(swapped.st_mode) || !unreplaceable_kind(temp).empty())) {
            (void)exchange_names(temp, path);
            errno = S_ISDIR(swapped.st_mode) ? EISDIR : not_a_regular_file;
            return false;
        }
        placement.how = Placed::exchanged;
        return true;
    }
    if (errno == ENOENT && missing(path)) {
        if (::rename(temp.c_str(), path.c_str()) != 0) return false;
        placement.how = Placed::created;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (!unreplaceable_kind(path).empty()) {
        errno = not_a_regular_file;
        return false;
    }
    // No exchange on this file system: the old file is kept under a second name while the
    // new one replaces it, where the file system has hard links.
    const bool kept = link_to_temp_name(path, folder, placement.old_name);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        remove_temp_name(placement.old_name);
        errno = error;
        return false;
    }
    placement.how = kept ? Placed::kept_old : Placed::replaced;
    return true;
}

// Puts the old file back in place of the new one. Where that cannot be done, the old file
// keeps its temporary name rather than being removed with it.
void put_back(std::string& temp, const std::string& path, Placement& placement)
{
    switch (placement.how) {
    case Placed::exchanged:
        if (exchange_names(temp, path) != 0) forget_temp_name(temp);
        break;
    case Placed::created: (void)::unlink(path.c_str()); break;
    case Placed::kept_old:
        (void)::rename(placement.old_name.c_str(), path.c_str());
        forget_temp_name(placement.old_name);
        break;
    case Placed::not_yet:
    case Placed::replaced: break;
    }
}

// Whether the files `a` and `b` hold the same bytes.
bool same_bytes(int a, int b)
{
    struct stat a_st, b_st;
    if (a < 0 || b < 0 || ::fstat(a, &a_st) != 0 || ::fstat(b, &b_st) != 0 || a_st.st_size != b_st.st_size)
        return false;
    constexpr std::size_t block = 1 << 18;
    std::unique_ptr<char[]> a_bytes(new char[block]), b_bytes(new char[block]);
    for (off_t at = 0; at < a_st.st_size;) {
        const ssize_t got = ::pread(a, a_bytes.get(), block, at);
        if (got <= 0 || ::pread(b, b_bytes.get(), static_cast<std::size_t>(got), at) != got ||
            std::memcmp(a_bytes.get(), b_bytes.get(), static_cast<std::size_t>(got)) != 0)
            return false;
        at += got;
    }
    return true;
}

// Whether the old file at the name of `file` is to be kept before the new file replaces
// it: its bytes differ, and it is not its own newest backup over again.
bool worth_keeping(const OutputFile& file)
{
    const std::string& path = file.path();
    const int fd = file.fd();
    FileHandle old(open_regular_file(path.c_str()));
    if (old.get() < 0) return false;
    // Compared as the new file was written, where that comparison answers for the old file
    // as it stands now; otherwise the two files are read here.
    bool same = false;
    struct stat written;
    if (::fstat(fd, &written) != 0 || !file.comparison().answer(path, written.st_size, same)) {
        // The new file is read through a descriptor of its own: some FUSE file systems
        // (fusefat) give back zeros through the one it was written with.
        FileHandle reopened(::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
        same = same_bytes(old.get(), reopened.get() >= 0 ? reopened.get() : fd);
    }
    if (same) return false;
    const unsigned long newest = highest_backup_number(path);
    if (newest == 0) return true;
    FileHandle backup(open_regular_file(backup_name(path, newest).c_str()));
    return !same_bytes(old.get(), backup.get());
}

// Which old files are kept, decided under the lock, so that no other run changes them
// meanwhile. The files of a pair go together.
std::vector<bool> files_to_keep(const std::vector<OutputFile*>& list)
{
    std::vector<bool> keep(list.size());
    bool pair_kept = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const OutputFile* file = list[i];
        if (file->keep() == KeepOld::never || !is_regular(file->path())) continue;
        keep[i] = worth_keeping(*file);
        if (file->keep() == KeepOld::with_pair) pair_kept = pair_kept || keep[i];
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        if (pair_kept && list[i]->keep() == KeepOld::with_pair && is_regular(list[i]->path())) keep[i] = true;
    return keep;
}

// Links each old file to keep to its backup name, all with one N: one more than the
// highest any of them has. False with errno, when one cannot be made; those made are
// named in `backups`.
bool link_backups(const std::vector<OutputFile*>& list, const std::vector<bool>& keep,
                  std::vector<std::string>& backups, std::size_t& failed)
{
    unsigned long number = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (keep[i]) number = std::max(number, highest_backup_number(list[i]->path()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        ++number;
        bool taken = false;
        for (std::size_t i = 0; i < list.size() && !taken; ++i) {
            if (!keep[i]) continue;
            backups[i] = backup_name(list[i]->path(), number);
            if (::linkat(AT_FDCWD, list[i]->path().c_str(), AT_FDCWD, backups[i].c_str(), 0) == 0) continue;
            const int error = errno;
            backups[i].clear();
            if (error != EEXIST) {
                failed = i;
                errno = error;
                return false;
            }
            taken = true; // a name of that number stands already: all try the next
        }
        if (!taken) return true;
        for (std::string& backup : backups)
            if (!backup.empty()) ::unlink(backup.c_str());
        for (std::string& backup : backups) backup.clear();
    }
    failed = 0;
    errno = EEXIST;
    return false;
}

constexpr int lock_wait_seconds = 10;

} // namespace

FolderLock::FolderLock(const std::string& folder, bool exclusive, const LockWaitNote& on_wait)
    : folder_(folder_or_current(folder)), fd_(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (fd_ < 0) return;
    const int kind = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(fd_, kind) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) {
        release(); // a folder that takes no lock: none is taken
        return;
    }
    if (on_wait) on_wait("waiting for another run on " + folder_);
    // Tried again and again rather than waited for, so that the wait has an end.
    timespec start {}, now {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    const timespec pause{0, 20'000'000};
    do {
        ::nanosleep(&pause, nullptr);
        if (::flock(fd_, kind) == 0) return;
        ::clock_gettime(CLOCK_MONOTONIC, &now);
    } while (now.tv_sec - start.tv_sec < lock_wait_seconds);
    release();
    held_ = false;
}

std::string FolderLock::refusal() const
{
    return "another run held " + folder_ + " for " + std::to_string(lock_wait_seconds) + " seconds: nothing was replaced";
}

void FolderLock::release()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool commit_all(const std::vector<OutputFile*>& list, const LockWaitNote& on_wait)
{
    // The lock first: a signal while the run waits for it ends the run as any other would.
    FolderLock lock(list.front()->folder_, true, on_wait);
    if (!lock.held()) {
        for (OutputFile* file : list) file->discard();
        return list.front()->set_failure("could not be replaced: " + lock.refusal(), 0);
    }
    SignalBlock block;
    std::vector<Placement> placements(list.size());
    std::vector<std::string> backups(list.size());

    auto give_up = [&](OutputFile* file, std::string_view what, int error, std::size_t placed) {
        file->set_failure(what, error);
        for (std::size_t i = placed; i-- > 0;) put_back(list[i]->temp_name_, list[i]->path_, placements[i]);
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i]->discard();
            remove_temp_name(placements[i].old_name);
            if (!backups[i].empty()) ::unlink(backups[i].c_str()); // its file is in place again
        }
        return false;
    };

    for (OutputFile* file : list)
        if (file->fd_ < 0) return give_up(file, "could not be written", EBADF, 0);
    const std::vector<bool> keep = files_to_keep(list);

    // Each new file gets a name and is closed: what is left can only fail in the folder.
    for (OutputFile* file : list) {
        if (file->temp_name_.empty() && !name_unnamed_temp(file->fd_, file->folder_, file->temp_name_))
            return give_up(file, "could not be replaced", errno, 0);
        const int fd = file->fd_;
        file->fd_ = -1;
        if (::close(fd) != 0) return give_up(file, "could not be written", errno, 0);
    }
    if (std::size_t failed = 0; !link_backups(list, keep, backups, failed)) {
        const int error = errno;
        list[failed]->keep_failed_ = true;
        const std::string what = "could not be kept as " + backup_name(list[failed]->path_, highest_backup_number(list[failed]->path_) + 1);
        return give_up(list[failed], what, error, 0);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        OutputFile* file = list[i];
        if (!place(file->temp_name_, file->path_, file->folder_, placements[i]))
            return give_up(file, "could not be replaced", errno, i);
        if (placements[i].how != Placed::exchanged) forget_temp_name(file->temp_name_); // the name is gone
    }
    // Every new file is in place: the old ones go, but for their backups.
    for (std::size_t i = 0; i < list.size(); ++i) {
        remove_temp_name(list[i]->temp_name_);
        remove_temp_name(placements[i].old_name);
        list[i]->kept_as_ = backups[i];
    }
    return true;
}

} // namespace detag
