// The old file at an output's name, compared with the new file as it is written, answers
// for the commit only when its times would show a change made during the run: not when it
// was changed just before the run, and, where the file system keeps parts of a second, once
// a tenth of a second has passed; a change made during the run then takes the answer away.
#include "output_files.h"

#include "scratch_dir.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Compared {
    bool answered = false;
    bool same = false;
};

// Writes `bytes` to a new file in `dir` in two blocks, the comparison with the old file at
// `old_path` watching; `between` runs after the comparison has started.
template <typename Between>
Compared compare(const ScratchDir& dir, const std::string& old_path, const std::string& bytes, Between between)
{
    const int fd = ::open((dir / "new").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    EXPECT_GE(fd, 0);
    detag::OldFileComparison comparison;
    comparison.start(old_path, fd);
    between();
    const std::size_t half = bytes.size() / 2;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(::write(fd, data, half), static_cast<ssize_t>(half));
    comparison.written(data, half);
    EXPECT_EQ(::write(fd, data + half, bytes.size() - half), static_cast<ssize_t>(bytes.size() - half));
    comparison.written(data + half, bytes.size() - half);
    Compared result;
    result.answered = comparison.answer(old_path, static_cast<std::int64_t>(bytes.size()), result.same);
    ::close(fd);
    return result;
}

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(OldFileComparison, AnswersOnlyWhereTheTimesWouldShowAChange)
{
    ScratchDir dir;
    const std::string old_path = dir / "old";
    const std::string bytes(600'000, 'x');
    std::string other = bytes;
    other[500'000] = 'y';
    auto nothing = [] {};

    dir.write("old", bytes);
    const Compared just_changed = compare(dir, old_path, bytes, nothing);
    EXPECT_FALSE(just_changed.answered) << "changed just before the run";

    struct stat st {};
    ASSERT_EQ(::stat(old_path.c_str(), &st), 0);
    if (st.st_ctim.tv_nsec == 0 && st.st_mtim.tv_nsec == 0) GTEST_SKIP() << "times in whole seconds here";
    wait_ms(150);
    const Compared settled = compare(dir, old_path, bytes, nothing);
    EXPECT_TRUE(settled.answered);
    EXPECT_TRUE(settled.same);
    const Compared differs = compare(dir, old_path, other, nothing);
    EXPECT_TRUE(differs.answered);
    EXPECT_FALSE(differs.same);

    // Changed at once after the comparison began, the same size: its times show it.
    const Compared changed = compare(dir, old_path, bytes, [&dir] { dir.write("old", std::string(600'000, 'z')); });
    EXPECT_FALSE(changed.answered);
}

} // namespace
