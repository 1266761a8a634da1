/*
 * Loads a regular file through a single descriptor. Type and size are asked of the open
 * descriptor, not the path, so they describe the file whose bytes are then read. The size is only
 * a first guess; end of file decides the length.
 */
#include "input_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace detag::merge {

namespace {

// Reads the regular file open on `fd` whole.
std::optional<InputFile> read_open_file(int fd, const std::string& path, std::string& reason)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        return std::nullopt;
    }
    InputFile file{path, {}, st};
    file.bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        // A full buffer comes up for an unchanged file too: a read of zero bytes would return 0
        // and pass for the end, so room is needed to find the real one.
        if (got == file.bytes.size()) file.bytes.resize(got + 65536); // the file grew
        ssize_t n = ::read(fd, file.bytes.data() + got, file.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // Cuts off the spare room, or the tail of a file that shrank.
    file.bytes.resize(got);
    return file;
}

} // namespace

std::optional<InputFile> read_input(const std::string& path, std::string& reason)
{
    // Not blocking on a FIFO; a device or a directory is refused before any read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        reason = std::strerror(errno);
        return std::nullopt;
    }
    std::optional<InputFile> file = read_open_file(fd, path, reason);
    ::close(fd);
    return file;
}

} // namespace detag::merge
