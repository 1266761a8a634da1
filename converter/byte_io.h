// Buffered byte streams over POSIX descriptors. A put is a store into the buffer; the
// buffer goes out in large writes. Errors are remembered, not thrown.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace detag {

// Bytes per buffer. The fuzz build makes it tiny, so that short inputs cross block
// borders everywhere.
#ifndef DETAG_IO_BUFFER_SIZE
#define DETAG_IO_BUFFER_SIZE (256 * 1024)
#endif
inline constexpr std::size_t io_buffer_size = DETAG_IO_BUFFER_SIZE;

// An open descriptor, closed when it goes out of scope.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { reset(); }
    int get() const { return fd_; }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Opens an existing regular file for reading; -1 for anything else (a FIFO is not waited
// for, a directory or a device is refused), with errno telling why.
int open_regular_file(const char* path);

// The errno value with which open_regular_file refuses a FIFO or a device: beyond the
// system's own numbers.
inline constexpr int not_a_regular_file = 0x10000;

// The system's reason for a failure with the errno value `error`, in words.
std::string error_reason(int error);

// Writes all of [data, data+size) to fd, retrying partial writes and EINTR.
bool write_all(int fd, const void* data, std::size_t size);

class ByteWriter {
public:
    ByteWriter();
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    void attach(int fd) { fd_ = fd; memory_ = nullptr; error_ = 0; used_ = 0; }
    // Collects the bytes at the end of `memory` in place of a file.
    void attach(std::string& memory) { attach(-1); memory_ = &memory; }
    void put(unsigned char c)
    {
        if (used_ == io_buffer_size) flush();
        buf_[used_++] = c;
    }
    void put(const unsigned char* data, std::size_t size)
    {
        if (size <= io_buffer_size - used_) {
            std::memcpy(buf_.get() + used_, data, size);
            used_ += size;
        } else {
            put_slow(data, size);
        }
    }
    void put(std::string_view text) { put(reinterpret_cast<const unsigned char*>(text.data()), text.size()); }
    bool empty() const { return used_ == 0; }
    // Sends the buffered bytes; false once any write has failed.
    bool flush();
    bool failed() const { return error_ != 0; }
    // The errno of the first failed write; 0 while none failed.
    int error() const { return error_; }

private:
    void put_slow(const unsigned char* data, std::size_t size);
    void send(const unsigned char* data, std::size_t size);

    std::unique_ptr<unsigned char[]> buf_;
    std::size_t used_ = 0;
    int fd_ = -1;
    std::string* memory_ = nullptr;
    int error_ = 0;
};

// Reads a descriptor in large blocks; the caller consumes [begin, end) of each block.
class ByteReader {
public:
    ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    void attach(int fd) { fd_ = fd; error_ = 0; }
    // Reads the next block, of at most `limit` bytes. Returns its size; 0 at the end of
    // the file or on an error (failed() tells which).
    std::size_t fill(std::size_t limit = io_buffer_size);
    const unsigned char* data() const { return buf_.get(); }
    bool failed() const { return error_ != 0; }
    // The errno of the failed read; 0 while none failed.
    int error() const { return error_; }

private:
    std::unique_ptr<unsigned char[]> buf_;
    int fd_ = -1;
    int error_ = 0;
};

} // namespace detag
