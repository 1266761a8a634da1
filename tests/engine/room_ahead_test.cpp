// A writer that takes the file system's room ahead of its writes leaves the file with its
// bytes and no room beyond them, whatever the pattern of its writes, and never raises the
// file past the process's file size limit where its bytes stay under it.
#include "byte_io.h"

#include "scratch_dir.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Writes `sizes` bytes block after block through a writer that takes room ahead, then
// trims; the bytes vary, so that a block out of place shows.
std::string write_blocks(int fd, const std::vector<std::size_t>& sizes)
{
    detag::ByteWriter out;
    out.attach(fd);
    out.take_room_ahead();
    std::string all;
    for (std::size_t size : sizes) {
        std::string block(size, '\0');
        for (std::size_t i = 0; i < size; ++i) block[i] = static_cast<char>('a' + (all.size() + i) % 23);
        out.write_through(reinterpret_cast<const unsigned char*>(block.data()), block.size());
        all += block;
    }
    EXPECT_TRUE(out.trim_room());
    return all;
}

std::string file_bytes(int fd)
{
    struct stat st {};
    ::fstat(fd, &st);
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), st.st_size);
    return bytes;
}

TEST(RoomAhead, FileKeepsItsBytesAndNoRoomBeyondThem)
{
    constexpr std::size_t step = detag::room_step;
    const std::vector<std::vector<std::size_t>> patterns = {
        {1000},                                // one write: no room taken
        {1000, 1000},                          // room taken at the second write
        {100'000, step - 100'000, 5000},       // a write that ends at the room's end
        {3000, 3 * step + 17, 1, step, 4096},  // writes larger than a step, and a last byte
        {4096, 4096, 4096, 4096},              // whole blocks of the file system
    };
    for (const auto& sizes : patterns) {
        ScratchDir dir;
        const std::string path = dir.path() + "/out";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const std::string written = write_blocks(fd, sizes);
        ::fsync(fd); // the room the file holds, as the file system counts it
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        EXPECT_EQ(static_cast<std::size_t>(st.st_size), written.size());
        EXPECT_TRUE(file_bytes(fd) == written) << "the bytes differ, " << written.size() << " bytes";
        const auto block = static_cast<std::size_t>(st.st_blksize);
        const std::size_t whole_blocks = (written.size() + block - 1) / block * block;
        EXPECT_LE(static_cast<std::size_t>(st.st_blocks) * 512, whole_blocks) << written.size() << " bytes";
        ::close(fd);
    }
}

// In a child whose SIGXFSZ ends it, as it does by default: bytes under the limit, in
// writes whose room ahead would pass it. Exits 0 with the file whole.
[[noreturn]] void write_under_limit(const std::string& path, std::size_t limit)
{
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit fsize{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &fsize) != 0) std::_Exit(3);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::_Exit(4);
    const std::size_t part = limit / 4;
    const std::string written = write_blocks(fd, {part, part, part, part - 1});
    std::_Exit(file_bytes(fd) == written ? 0 : 5);
}

TEST(RoomAhead, RoomStopsAtTheFileSizeLimit)
{
    ScratchDir dir;
    const std::size_t limit = static_cast<std::size_t>(detag::room_step) / 2;
    EXPECT_EXIT(write_under_limit(dir.path() + "/out", limit), ::testing::ExitedWithCode(0), "");
}

} // namespace
