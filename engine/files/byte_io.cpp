/*
 * Carries bytes between descriptors and buffers, retrying calls that a signal interrupts.
 * Everything a ByteWriter puts out passes through send(), where the first error sticks and later
 * bytes are dropped, so callers may write on and test the result at the end. File space can be
 * taken ahead of the writes, which makes the file longer than its contents until trim_room() cuts
 * it back.
 */
#include "byte_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace detag {

// Closes the descriptor held before taking `fd`, so `fd` must not be that same descriptor. A
// negative value leaves the handle empty.
void FileHandle::reset(int fd)
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

int open_regular_file(const char* path)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; it is cleared again
    // once the file proves regular. The type is tested on the descriptor, so it is that of the
    // file actually opened.
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (!S_ISREG(st.st_mode))
        error = not_a_regular_file;
    if (error != 0) {
        ::close(fd);
        // Set after close(), which may itself change errno.
        errno = error;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::string error_reason(int error)
{
    // This value is the program's own, so strerror() has no text for it.
    if (error == not_a_regular_file) return "not a regular file";
    return std::strerror(error);
}

bool write_all(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // With bytes still left, a write of nothing would repeat forever; it is turned into an
        // error.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

ByteWriter::ByteWriter(std::size_t capacity) : capacity_(capacity), buf_(new unsigned char[capacity]) {}

void ByteWriter::send(const unsigned char* data, std::size_t size)
{
    // After an error nothing more goes out, so the output has no gap followed by later bytes.
    if (error_ != 0 || discard_) return;
    if (memory_)
        memory_->append(reinterpret_cast<const char*>(data), size);
    else if (gate_ && !gate_->wait_turn())
        error_ = ECANCELED;
    else {
        if (room_limit_ != 0) take_room(size);
        if (!write_all(fd_, data, size))
            error_ = errno;
        else {
            // Counts only bytes written whole to the descriptor; take_room() relies on it as the
            // end of the contents.
            sent_ += static_cast<std::int64_t>(size);
            if (watcher_) watcher_->written(data, size);
        }
    }
}

void ByteWriter::take_room(std::size_t size)
{
#if defined(__linux__)
    const std::int64_t end = sent_ + static_cast<std::int64_t>(size);
    // The first send takes no room, so an output that fits in one send costs no extra call. With
    // sent_ 100, room_ 0 and size 50, room is taken from 100 to 150 + room_step, and later sends
    // ending within it return here.
    if (sent_ == 0 || end <= room_) return;
    // A negative limit means not yet asked, zero means taking room is off.
    if (room_limit_ < 0) {
        // Room that raises the file past the limit would end the process (SIGXFSZ) where
        // the bytes alone would not.
        struct rlimit limit {};
        room_limit_ = ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? static_cast<std::int64_t>(limit.rlim_cur)
                          : INT64_MAX;
    }
    const std::int64_t from = std::max(room_, sent_);
    const std::int64_t to = std::min(end + room_step, room_limit_);
    if (to <= from) return;
    // Set before the call, so that trim_room() cuts the file back even after a call that failed.
    room_taken_ = true;
    if (::fallocate(fd_, 0, from, to - from) != 0) {
        room_limit_ = 0; // not here, or not now: the writes find their own room
        return;
    }
    room_ = to;
#else
    (void)size;
    room_limit_ = 0;
#endif
}

bool ByteWriter::trim_room()
{
    // Buffered bytes must go out first, or the position read below would fall short of the
    // contents.
    if (!flush() || !room_taken_) return error_ == 0;
    // The bytes end where the file's position stands: room beyond them goes back.
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(fd_, end) != 0) error_ = errno;
    room_taken_ = false;
    room_ = 0;
    return error_ == 0;
}

bool ByteWriter::flush()
{
    if (used_ > 0) {
        send(buf_.get(), used_);
        // Cleared even when send() failed: those bytes are not tried again, and error_ keeps the
        // reason.
        used_ = 0;
    }
    return error_ == 0;
}

bool ByteWriter::write_through(const unsigned char* data, std::size_t size)
{
    // Earlier buffered bytes go first, to keep the order.
    if (flush() && size > 0) send(data, size);
    return error_ == 0;
}

void ByteWriter::put_slow(const unsigned char* data, std::size_t size)
{
    flush();
    // Data that would fill the buffer skips it. With a capacity of 4096, 200 bytes are copied into
    // the emptied buffer, while 5000 go straight out.
    if (size >= capacity_) {
        send(data, size);
        return;
    }
    std::memcpy(buf_.get(), data, size);
    used_ = size;
}

ByteReader::ByteReader() : buf_(new unsigned char[io_buffer_size]) {}

std::size_t ByteReader::fill(std::size_t limit)
{
    if (limit > io_buffer_size) limit = io_buffer_size;
    for (;;) {
        // A negative offset_ reads at the descriptor's own position; otherwise pread() leaves that
        // position alone and offset_ advances instead.
        ssize_t n = offset_ < 0 ? ::read(fd_, buf_.get(), limit) : ::pread(fd_, buf_.get(), limit, offset_);
        if (n >= 0) {
            if (offset_ >= 0) offset_ += n;
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) continue;
        // Zero is returned both here and at the end of the file; only error_ tells them apart.
        error_ = errno;
        return 0;
    }
}

} // namespace detag
