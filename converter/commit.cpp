// The commit: every new output takes the place of its old file, or none does.
#include "output_files.h"
#include "temp_files.h"

#include <cerrno>
#include <fcntl.h>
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

// Puts the named new file `temp` in place of `path`.
bool place(const std::string& temp, const std::string& path, const std::string& folder, Placement& placement)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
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
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) forget_temp_name(temp);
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
    SignalBlock block;
    FolderLock lock(list.front()->folder_, true);
    std::vector<Placement> placements(list.size());

    auto give_up = [&](OutputFile* file, std::string_view what, int error, std::size_t placed) {
        file->set_failure(what, error);
        for (std::size_t i = placed; i-- > 0;) put_back(list[i]->temp_name_, list[i]->path_, placements[i]);
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i]->discard();
            remove_temp_name(placements[i].old_name);
        }
        return false;
    };

    // Each new file gets a name and is closed: what is left can only fail in the folder.
    for (OutputFile* file : list) {
        if (file->fd_ < 0) return give_up(file, "could not be written", EBADF, 0);
        if (file->temp_name_.empty() && !name_unnamed_temp(file->fd_, file->folder_, file->temp_name_))
            return give_up(file, "could not be replaced", errno, 0);
        const int fd = file->fd_;
        file->fd_ = -1;
        if (::close(fd) != 0) return give_up(file, "could not be written", errno, 0);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        OutputFile* file = list[i];
        if (!place(file->temp_name_, file->path_, file->folder_, placements[i]))
            return give_up(file, "could not be replaced", errno, i);
        if (placements[i].how != Placed::exchanged) forget_temp_name(file->temp_name_); // the name is gone
    }
    // Every new file is in place: the old ones go.
    for (std::size_t i = 0; i < list.size(); ++i) {
        remove_temp_name(list[i]->temp_name_);
        remove_temp_name(placements[i].old_name);
    }
    return true;
}

} // namespace detag
