#include "output_files.h"

#include "detag/whole_file.h"
#include "path_checks.h"
#include "temp_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace detag {

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool folder_has_entry(const std::string& folder, const std::string& name);

// Whether the entry `output` is the last entry that `path` is reached through. Both name
// the same file, and `output` is one of its hard links.
bool is_entry_of_path(const std::string& output, const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return true; // cannot tell: take the safe side
    const std::string resolved = real;
    std::free(real);
    struct stat real_folder, output_folder;
    if (::stat(folder_or_current(folder_of(resolved)).c_str(), &real_folder) != 0 ||
        ::stat(folder_or_current(folder_of(output)).c_str(), &output_folder) != 0)
        return true;
    if (!same_file(real_folder, output_folder)) return false;
    const std::string name = base_name(output), real_name = base_name(resolved);
    if (name == real_name) return true;
    // Spelt otherwise: one entry where the file system ignores case, but on one that does
    // not, a hard link of its own (`ln doc.TXT doc.txt`), which the commit replaces alone.
    return ::strcasecmp(name.c_str(), real_name.c_str()) == 0 && !folder_has_entry(folder_of(output), name);
}

// Whether the folder `folder` lists an entry spelt exactly `name`.
bool folder_has_entry(const std::string& folder, const std::string& name)
{
    DIR* dir = ::opendir(folder_or_current(folder).c_str());
    if (dir == nullptr) return false;
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        if (name == entry->d_name) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Whether `output` and `path`, names in one folder that differ in case alone, are one entry
// of a file system that ignores case. Some such file systems give each spelling an inode
// number of its own, so this asks the folder: no entry is spelt as `output`.
bool case_alias(const std::string& output, const std::string& path)
{
    const std::string name = base_name(output);
    if (folder_of(output) != folder_of(path) || name == base_name(path) ||
        ::strcasecmp(name.c_str(), base_name(path).c_str()) != 0)
        return false;
    struct stat st;
    if (::lstat(output.c_str(), &st) != 0) return false;
    return !folder_has_entry(folder_of(output), name);
}

bool has_attribute(const struct statx& st, std::uint64_t attribute)
{
    return (st.stx_attributes_mask & attribute) != 0 && (st.stx_attributes & attribute) != 0;
}

// The permission bits a new file gets where no regular file stands: 0666 less the umask.
mode_t fresh_file_mode()
{
    static const mode_t mode = [] {
        mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

// Whether a new file can take the place of `path` in `folder`, as far as can be told before
// the scan; false with errno. `mode` becomes the permission bits of the regular file
// replaced (a symbolic link is not followed), or those of a fresh file.
bool replaceable(const std::string& path, const std::string& folder, mode_t& mode)
{
    constexpr std::uint64_t unchangeable = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
    struct statx dir;
    const bool dir_known = ::statx(AT_FDCWD, folder_or_current(folder).c_str(), 0, STATX_MODE | STATX_UID, &dir) == 0;
    if (dir_known && has_attribute(dir, unchangeable)) {
        errno = EPERM;
        return false;
    }
    mode = fresh_file_mode();
    struct statx entry;
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_UID, &entry) != 0)
        return errno == ENOENT; // nothing stands there
    int error = 0;
    const uid_t me = ::geteuid();
    if (S_ISDIR(entry.stx_mode))
        error = EISDIR;
    else if (has_attribute(entry, STATX_ATTR_MOUNT_ROOT))
        error = EBUSY;
    else if (has_attribute(entry, unchangeable))
        error = EPERM;
    else if (dir_known && (dir.stx_mode & S_ISVTX) && entry.stx_uid != me && dir.stx_uid != me && me != 0)
        error = EPERM; // a sticky folder keeps another user's file
    if (error != 0) {
        errno = error;
        return false;
    }
    if (S_ISREG(entry.stx_mode)) mode = entry.stx_mode & 0777;
    return true;
}

} // namespace

namespace {

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A file changed lately may change again without its times showing it: they are only as
// fine as the file system keeps them and the clock it takes them from. Times kept in whole
// seconds (parts of a second in neither) may hide any change within their second; times
// kept finer show a change once the kernel's coarse clock (a few milliseconds) or the file
// system's step (10 ms at the coarsest) has moved on, and a tenth of a second is allowed.
bool changed_lately(const struct stat& status)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t ns = 1'000'000'000;
    const bool fine_times = status.st_ctim.tv_nsec != 0 || status.st_mtim.tv_nsec != 0;
    const std::int64_t settled = fine_times ? ns / 10 : ns;
    return (now.tv_sec - status.st_ctim.tv_sec) * ns + (now.tv_nsec - status.st_ctim.tv_nsec) < settled;
}

} // namespace

void OldFileComparison::start(const std::string& path, int new_fd)
{
    give_up();
    new_fd_ = new_fd;
    compared_ = 0;
    differs_ = false;
    const int fd = open_regular_file(path.c_str());
    if (fd < 0) return;
    if (::fstat(fd, &old_status_) != 0 || changed_lately(old_status_)) {
        ::close(fd);
        return;
    }
    old_fd_ = fd;
    if (!old_bytes_) old_bytes_.reset(new unsigned char[io_buffer_size]);
}

void OldFileComparison::written(const unsigned char* data, std::size_t size)
{
    if (old_fd_ < 0 || differs_) return;
    // The block ends where the new file's position now stands. A block that does not
    // follow on from those compared (bytes written by other means came between) leaves
    // the comparison without an answer.
    const off_t end = ::lseek(new_fd_, 0, SEEK_CUR);
    if (end < 0 || end - static_cast<off_t>(size) != compared_) return give_up();
    if (compared_ + static_cast<std::int64_t>(size) > old_status_.st_size) {
        differs_ = true; // longer than the old file
        return;
    }
    while (size > 0) {
        const std::size_t part = std::min(size, io_buffer_size);
        const ssize_t got = ::pread(old_fd_, old_bytes_.get(), part, compared_);
        if (got <= 0) return give_up(); // the old file became shorter, or cannot be read
        if (std::memcmp(old_bytes_.get(), data, static_cast<std::size_t>(got)) != 0) {
            differs_ = true;
            return;
        }
        data += got;
        size -= static_cast<std::size_t>(got);
        compared_ += got;
    }
}

bool OldFileComparison::answer(const std::string& path, std::int64_t new_size, bool& same) const
{
    struct stat now;
    if (old_fd_ < 0 || ::stat(path.c_str(), &now) != 0) return false;
    const struct stat& then = old_status_;
    if (now.st_dev != then.st_dev || now.st_ino != then.st_ino || now.st_size != then.st_size ||
        !same_time(now.st_mtim, then.st_mtim) || !same_time(now.st_ctim, then.st_ctim))
        return false; // another file, or changed since
    if (differs_) {
        same = false;
        return true;
    }
    if (compared_ != new_size) return false; // bytes of the new file went by unseen
    same = new_size == then.st_size;
    return true;
}

void OldFileComparison::give_up()
{
    if (old_fd_ >= 0) ::close(old_fd_);
    old_fd_ = -1;
}

std::string unreplaceable_kind(const std::string& path)
{
    struct stat entry;
    if (::lstat(path.c_str(), &entry) != 0 || S_ISREG(entry.st_mode) || S_ISDIR(entry.st_mode)) return {};
    if (!S_ISLNK(entry.st_mode)) return file_kind(entry);
    struct stat target;
    if (::stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode)) return {};
    return std::string("a symbolic link to ") + file_kind(target);
}

std::vector<unsigned long long> backup_numbers(const std::string& path)
{
    const std::string prefix = base_name(path) + ".~";
    std::vector<unsigned long long> numbers;
    if (DIR* folder = ::opendir(folder_or_current(folder_of(path)).c_str())) {
        while (dirent* entry = ::readdir(folder)) {
            const std::string_view name = entry->d_name;
            if (name.size() <= prefix.size() + 1 || !name.starts_with(prefix) || !name.ends_with('~')) continue;
            // Only digits, and fewer than ten: a stray NAME.~~ or NAME.~x~ is no backup.
            const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
            unsigned long long number = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
            if (error != std::errc() || end != digits.data() + digits.size() || digits.size() > 9) continue;
            numbers.push_back(number);
        }
        ::closedir(folder);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

unsigned long highest_backup_number(const std::string& path)
{
    const std::vector<unsigned long long> numbers = backup_numbers(path);
    return numbers.empty() ? 0 : static_cast<unsigned long>(numbers.back());
}

std::string backup_name(const std::string& path, unsigned long number)
{
    return path + ".~" + std::to_string(number) + "~";
}

std::string make_file_name(const std::string& source, std::string_view ext)
{
    std::string name = source.substr(0, source.size() >= 3 ? source.size() - 3 : 0);
    name += ext;
    return name;
}

std::string base_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string folder_of(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

void set_normal_attributes(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if ((st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
        (void)::chmod(path.c_str(), st.st_mode | S_IRUSR | S_IWUSR);
}

bool output_takes_file(const std::string& output, const struct stat& file, const std::string& path)
{
    struct stat named;
    if (::stat(output.c_str(), &named) != 0 || !same_file(named, file)) return case_alias(output, path);
    struct stat entry;
    if (::lstat(output.c_str(), &entry) != 0 || !same_file(entry, file)) return true; // a symbolic link to it
    if (entry.st_nlink < 2) return true;                                             // its only entry
    return is_entry_of_path(output, path);
}

mode_t new_output_mode(const struct stat& file) { return static_cast<mode_t>(0700 | (file.st_mode & 0077)); }

bool OutputFile::create(const std::string& path, mode_t allowed, KeepOld keep)
{
    discard();
    error_ = 0;
    what_failed_.clear();
    keep_failed_ = false;
    keep_ = keep;
    kept_as_.clear();
    path_ = path;
    folder_ = folder_of(path);
    mode_t mode = 0;
    if (!replaceable(path_, folder_, mode)) return set_failure("cannot be replaced", errno);
    // A device, a FIFO or a socket is never replaced by a file, nor written to: the
    // program's output goes to its name, all or nothing, never into something else.
    if (const std::string kind = unreplaceable_kind(path_); !kind.empty())
        return set_failure("cannot be replaced: it is " + kind + ", and only a regular file is replaced", 0);
    mode &= allowed;
    int fd = open_unnamed_temp(folder_, 0600); // readable too: a plain-text file is compared
    if (fd < 0 && unnamed_files_missing(errno)) fd = open_named_temp(folder_, 0600, temp_name_);
    if (fd < 0) return set_failure("could not be created", errno);
    (void)::fchmod(fd, mode); // exactly these bits, whatever the umask
    fd_ = fd;
    out_.attach(fd);
    if (keep_ != KeepOld::never) {
        comparison_.start(path_, fd);
        out_.watch(&comparison_);
    }
    return true;
}

bool OutputFile::finish()
{
    if (fd_ < 0) return false;
    if (!out_.trim_room()) return set_failure("could not be written", out_.error());
    return true;
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    remove_temp_name(temp_name_);
}

bool OutputFile::set_failure(std::string_view what, int error)
{
    what_failed_ = what;
    error_ = error;
    return false;
}

std::string OutputFile::failure() const
{
    return path_ + " " + what_failed_ + (error_ != 0 ? ": " + error_reason(error_) : "");
}

} // namespace detag
