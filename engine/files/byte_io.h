// Buffered byte streams over POSIX descriptors. A put is a store into the buffer; the
// buffer goes out in large writes. Errors are remembered, not thrown.
#pragma once

#include "detag/system.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
// The file system's room that a writer taking room ahead takes at a time: 8 MiB with the
// usual buffers (in the fuzz build, a few hundred bytes, so that short inputs cross it).
inline constexpr std::int64_t room_step = 32 * static_cast<std::int64_t>(io_buffer_size);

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

// Holds a writer's flush until the bytes may go out: writers of several threads that share
// one file take turns. False: the bytes are not wanted any more.
class WriteGate {
public:
    virtual bool wait_turn() = 0;

protected:
    ~WriteGate() = default;
};

// Sees each block that a writer has written to its file, as soon as it is written.
class WriteWatcher {
public:
    virtual void written(const unsigned char* data, std::size_t size) = 0;

protected:
    ~WriteWatcher() = default;
};

class ByteWriter {
public:
    explicit ByteWriter(std::size_t capacity = io_buffer_size);
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    void attach(int fd, WriteGate* gate = nullptr)
    {
        fd_ = fd;
        gate_ = gate;
        watcher_ = nullptr;
        memory_ = nullptr;
        discard_ = false;
        error_ = 0;
        used_ = 0;
        sent_ = 0;
        room_ = 0;
        room_limit_ = 0;
        room_taken_ = false;
    }
    // Collects the bytes at the end of `memory` in place of a file.
    void attach(std::string& memory)
    {
        attach(-1);
        memory_ = &memory;
    }
    // Takes bytes and sends them nowhere: a pass that reads a pair through without writing.
    void attach_discard()
    {
        attach(-1);
        discard_ = true;
    }
    // From now on, tells `watcher` of every block written to the file.
    void watch(WriteWatcher* watcher) { watcher_ = watcher; }
    // For a new file that this writer alone writes from its start: takes the file system's
    // room ahead of the writes, room_step at a time, from the second write on (a small
    // file, written at once, takes none), never past the process's file size limit. ext4
    // then writes into room it has, where it finds room page by page as the writes come.
    // The file's size runs ahead of its bytes until trim_room(); where the room cannot be
    // taken, the writes go on as before and meet what they meet.
    void take_room_ahead() { room_limit_ = -1; }
    // Cuts the file back to the bytes written, giving back the room taken beyond them;
    // false once any write, or the cut, has failed.
    bool trim_room();
    int fd() const { return fd_; }
    void put(unsigned char c)
    {
        if (used_ == capacity_) flush();
        buf_[used_++] = c;
    }
    void put(const unsigned char* data, std::size_t size)
    {
        if (size <= capacity_ - used_) {
            std::memcpy(buf_.get() + used_, data, size);
            used_ += size;
        } else {
            put_slow(data, size);
        }
    }
    void put(std::string_view text) { put(reinterpret_cast<const unsigned char*>(text.data()), text.size()); }
    // Writes a block that is already in memory straight to the file, after what is
    // buffered; false once any write has failed.
    bool write_through(const unsigned char* data, std::size_t size);

    // Room for `size` bytes at the end of the buffer, flushing first when there is less;
    // null when the buffer is smaller. What is written there counts once committed.
    unsigned char* reserve(std::size_t size)
    {
        if (size > capacity_ - used_) {
            if (size > capacity_) return nullptr;
            flush();
        }
        return buf_.get() + used_;
    }
    void commit(std::size_t size) { used_ += size; }

    // The buffered bytes, for a writer that is never attached and flushed by its owner.
    const unsigned char* data() const { return buf_.get(); }
    std::size_t size() const { return used_; }
    void clear() { used_ = 0; }

    bool empty() const { return used_ == 0; }
    // Sends the buffered bytes; false once any write has failed.
    bool flush();
    bool failed() const { return error_ != 0; }
    // The errno of the first failed write; 0 while none failed.
    int error() const { return error_; }
    // Takes on a failure of a write made for this file by other means.
    void note_error(int error)
    {
        if (error_ == 0) error_ = error;
    }

private:
    void put_slow(const unsigned char* data, std::size_t size);
    void send(const unsigned char* data, std::size_t size);
    void take_room(std::size_t size);

    std::size_t capacity_;
    std::unique_ptr<unsigned char[]> buf_;
    std::size_t used_ = 0;
    int fd_ = -1;
    std::string* memory_ = nullptr;
    WriteGate* gate_ = nullptr;
    WriteWatcher* watcher_ = nullptr;
    bool discard_ = false;
    int error_ = 0;
    std::int64_t sent_ = 0;       // bytes written to the file since attach
    std::int64_t room_ = 0;       // the file's size with the room taken ahead
    std::int64_t room_limit_ = 0; // 0: no room taken ahead; -1: asked for, limit not read yet
    bool room_taken_ = false;     // room was asked for: the file's size may run ahead
};

// Reads a descriptor in large blocks; the caller consumes [begin, end) of each block.
class ByteReader {
public:
    ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Reads from the descriptor's position, or, given an offset, from there on without
    // moving the descriptor's position (threads may share it).
    void attach(int fd, std::int64_t offset = -1)
    {
        fd_ = fd;
        offset_ = offset;
        error_ = 0;
    }
    // Reads the next block, of at most `limit` bytes. Returns its size; 0 at the end of
    // the file or on an error (failed() tells which).
    std::size_t fill(std::size_t limit = io_buffer_size);
    // Fills with at most `left` bytes (none when `left` is not positive).
    std::size_t fill_up_to(std::int64_t left)
    {
        return left <= 0 ? 0 : fill(static_cast<std::size_t>(std::min<std::int64_t>(left, io_buffer_size)));
    }
    const unsigned char* data() const { return buf_.get(); }
    bool failed() const { return error_ != 0; }
    // The errno of the failed read; 0 while none failed.
    int error() const { return error_; }

private:
    std::unique_ptr<unsigned char[]> buf_;
    int fd_ = -1;
    std::int64_t offset_ = -1;
    int error_ = 0;
};

} // namespace detag
