// The commit: every new output takes the place of its old file, or none does.
#include "output_files.h"
#include "path_checks.h"
#include "temp_files.h"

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
        placement.how = Placed::exchanged;
        return true;
    }
    if (errno == ENOENT && missing(path)) {
        if (::rename(temp.c_str(), path.c_str()) != 0) return false;
        placement.how = Placed::created;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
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

// Whether the old file `path` holds the same bytes as the new file `fd`.
bool same_bytes(const std::string& path, int fd)
{
    FileHandle old(open_regular_file(path.c_str()));
    struct stat old_st, new_st;
    if (old.get() < 0 || ::fstat(old.get(), &old_st) != 0 || ::fstat(fd, &new_st) != 0 ||
        old_st.st_size != new_st.st_size)
        return false;
    constexpr std::size_t block = 1 << 18;
    std::unique_ptr<char[]> a(new char[block]), b(new char[block]);
    for (off_t at = 0; at < old_st.st_size;) {
        const ssize_t got = ::pread(old.get(), a.get(), block, at);
        if (got <= 0 || ::pread(fd, b.get(), static_cast<std::size_t>(got), at) != got ||
            std::memcmp(a.get(), b.get(), static_cast<std::size_t>(got)) != 0)
            return false;
        at += got;
    }
    return true;
}

// Links the old file `path` to its next free backup name, of at most `max_name` bytes
// (0: the system's limit alone).
bool link_backup(const std::string& path, std::string& backup, std::size_t max_name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        backup = next_backup_name(path);
        if (!backup_name_fits(backup, max_name)) {
            errno = ENAMETOOLONG;
            return false;
        }
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), 0) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

} // namespace

FolderLock::FolderLock(const std::string& folder, bool exclusive)
    : fd_(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (fd_ < 0) return;
    while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno != EINTR) {
            release();
            return;
        }
    }
}

void FolderLock::release()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool commit_all(const std::vector<OutputFile*>& list)
{
    // The lock first: a signal while the run waits for it ends the run as any other would.
    FolderLock lock(list.front()->folder_, true);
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

    // Which old files hold a user's work, decided now that no other run changes them.
    std::vector<std::string> pair;
    for (OutputFile* file : list)
        if (file->keep_ == KeepOld::if_pair_edited) pair.push_back(file->path_);
    const bool edited = !pair.empty() && pair_edited(pair);
    std::vector<bool> keep(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const OutputFile* file = list[i];
        if (file->fd_ < 0 || file->keep_ == KeepOld::never || !is_regular(file->path_)) continue;
        keep[i] = file->keep_ == KeepOld::if_pair_edited ? edited : !same_bytes(file->path_, file->fd_);
    }

    // The files of a pair get one modification time, read once: the sign that they are
    // still as detag wrote them.
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const timespec times[2] = {{0, UTIME_OMIT}, now};

    // Each new file gets a name and is closed: what is left can only fail in the folder.
    for (OutputFile* file : list) {
        if (file->fd_ < 0) return give_up(file, "could not be written", EBADF, 0);
        if (file->keep_ == KeepOld::if_pair_edited) (void)::futimens(file->fd_, times);
        if (file->temp_name_.empty() && !name_unnamed_temp(file->fd_, file->folder_, file->temp_name_))
            return give_up(file, "could not be replaced", errno, 0);
        const int fd = file->fd_;
        file->fd_ = -1;
        if (::close(fd) != 0) return give_up(file, "could not be written", errno, 0);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (keep[i] && !link_backup(list[i]->path_, backups[i], list[i]->max_name_)) {
            const int error = errno;
            list[i]->keep_failed_ = true;
            const std::string what = "could not be kept as " + backups[i];
            backups[i].clear(); // not made
            return give_up(list[i], what, error, 0);
        }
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
