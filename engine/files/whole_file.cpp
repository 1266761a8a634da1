#include "detag/whole_file.h"

#include "byte_io.h"

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace detag {

namespace {

// Opens the regular file `path` for reading and takes its status into `file`; a directory
// or another kind of file is refused before any read: -1, with the reason in `reason`.
int open_input(const std::string& path, WholeFile& file, std::string& reason)
{
    const int fd = open_regular_file(path.c_str());
    if (fd >= 0 && ::fstat(fd, &file.status) == 0) return fd;
    const int error = errno;
    if (fd >= 0) ::close(fd);
    struct stat st;
    if ((error == EISDIR || error == not_a_regular_file) && ::stat(path.c_str(), &st) == 0)
        reason = std::string("it is ") + file_kind(st);
    else
        reason = error_reason(error);
    return -1;
}

} // namespace

std::optional<WholeFile> read_whole_file(const std::string& path, std::string& reason)
{
    WholeFile file{path, {}, {}};
    FileHandle fd(open_input(path, file, reason));
    if (fd.get() < 0) return std::nullopt;
    // One byte more than the file holds, so that the read that finds its end needs no room
    // of its own: a file of the size it had is read into one allocation, never copied.
    file.bytes.resize(static_cast<std::size_t>(file.status.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == file.bytes.size()) file.bytes.resize(got + 65536); // the file grew
        const ssize_t n = ::read(fd.get(), file.bytes.data() + got, file.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = error_reason(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    file.bytes.resize(got);
    return file;
}

std::optional<WholeFile> read_file_in_pieces(const std::string& path, std::size_t piece_size,
                                             const std::function<void(std::string_view)>& piece, std::string& reason,
                                             const std::function<void(const struct stat&)>& opened)
{
    WholeFile file{path, {}, {}};
    FileHandle fd(open_input(path, file, reason));
    if (fd.get() < 0) return std::nullopt;
    if (opened) opened(file.status);
    // One buffer, used again for every piece: only it is resident however large the file.
    const std::unique_ptr<char[]> buffer(new char[piece_size]);
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.get(), piece_size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = error_reason(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        piece(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    }
    return file;
}

const char* file_kind(const struct stat& st)
{
    if (S_ISREG(st.st_mode)) return "a regular file";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    return "not a regular file";
}

} // namespace detag
