// Inputs that change while a run reads them, or that give other bytes than their size
// says: a source that shrinks or grows, a text file replaced or written in place between
// the rebuild's passes.
#include "fault_support.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace testing_support;

namespace {

class ChangingInputs : public FaultRun {};

// The text file changes between the rebuild's counting and interleaving passes of a large
// pair, shared among threads. Replaced under its name, as an editor saves, it does not
// reach the run: both passes read the file opened once. Written in place, a marker taken
// out, the interleaving pass finds other markers than the counting pass did: the run fails
// and the old document stays.
TEST_P(ChangingInputs, TextFileChangedBetweenTheRebuildsPasses)
{
    dir.write("doc.htm", big_document());
    ASSERT_EQ(run({"doc.htm", "h"}).status, 0);
    std::string text = dir.read("doc.ttt");
    std::swap(text[0], text[1]); // the first marker one byte on: the same size, every tag shifted
    dir.write("shifted", text);
    std::filesystem::remove(dir / "doc.htm");
    // The channel on standard output: its records are written as they come, and the run
    // stalls right after the counting pass, on the marker count.
    const std::vector<std::string> args{"doc.htm", "u", "g", "1"};
    const std::string counting = (compact() ? "" : "0\r") + std::string("Searching for smileys...\r");

    StalledRun replaced = run_stalled(converter_path(GetParam()), dir.path(), args, counting,
                                      [this](pid_t) { std::filesystem::rename(dir / "shifted", dir / "doc.ttt"); });
    EXPECT_EQ(replaced.status, 0);
    EXPECT_TRUE(dir.read("doc.dtg") == big_document());

    dir.write("doc.dtg", "old rebuilt");
    ScratchDir errors;
    StalledRun written = run_stalled(
        converter_path(GetParam()), dir.path(), args, counting,
        [this](pid_t pid) {
            // The counting pass may still run: the change waits until the run waits on
            // the marker count's write.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (testing_support::read_file("/proc/" + std::to_string(pid) + "/wchan").ends_with("pipe_write") == false &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            const int fd = ::open((dir / "doc.ttt").c_str(), O_WRONLY);
            ASSERT_EQ(::pwrite(fd, "w", 1, 1), 1); // the marker, second byte of the shifted text
            ::close(fd);
        },
        0, errors_to(errors / "err"));
    EXPECT_EQ(written.status, 1);
    EXPECT_TRUE(written.out.ends_with("DETAG Error: UnDETAG data files do not match\r\x01")) << visible(written.out);
    EXPECT_EQ(errors.read("err"), "DETAG Note: doc.ttt or doc.ccc changed while they were read\n");
    EXPECT_EQ(dir.read("doc.dtg"), "old rebuilt");
}

// A refused pair is explained from the files that the run opened: a good text file put in
// place of the one it counted, while the run stands after the counting pass, changes none
// of the notes.
TEST_P(ChangingInputs, RefusedPairIsExplainedFromTheFilesItRead)
{
    dir.write("doc.htm", big_document());
    ASSERT_EQ(run({"doc.htm", "h"}).status, 0);
    const std::string good = dir.read("doc.ttt");
    std::string short_of_one = good;
    short_of_one.erase(short_of_one.rfind('\x01'), 1); // the last marker taken out
    dir.write("doc.ttt", short_of_one);
    dir.write("good", good);
    std::filesystem::remove(dir / "doc.htm");
    const std::string counting = (compact() ? "" : "0\r") + std::string("Searching for smileys...\r");
    ScratchDir errors;
    StalledRun result = run_stalled(
        converter_path(GetParam()), dir.path(), {"doc.htm", "u", "g", "1"}, counting,
        [this](pid_t) { std::filesystem::rename(dir / "good", dir / "doc.ttt"); }, 0, errors_to(errors / "err"));
    EXPECT_EQ(result.status, 1);
    const std::string notes = errors.read("err");
    EXPECT_TRUE(notes.starts_with("DETAG Note: doc.ttt holds 4095 markers")) << notes;
    EXPECT_NE(notes.find("DETAG Note: doc.ccc holds 1 piece more than doc.ttt has markers for\n"), std::string::npos)
        << notes;
}

// An old text file written in place while the run writes the new one, long after it was
// made: the comparison made alongside the writes does not stand for it any more, and the
// commit finds it changed (one byte near its start, which the run had compared already)
// and keeps it, with its pair.
TEST_P(ChangingInputs, OldOutputWrittenWhileTheRunComparesIt)
{
    dir.write("doc.htm", big_document());
    ASSERT_EQ(run({"doc.htm", "h"}).status, 0);
    std::string changed = dir.read("doc.ttt");
    changed[1] = 'W';
    std::this_thread::sleep_for(std::chrono::milliseconds(1100)); // the pair left by an earlier run
    const std::string path = dir / "doc.ttt";
    StalledRun result = run_stalled(converter_path(GetParam()), dir.path(), {"doc.htm", "h", "g", "1"},
                                    channel_until_stall("h", compact()), [&path](pid_t) {
                                        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                                        ASSERT_GE(fd, 0);
                                        ASSERT_EQ(::pwrite(fd, "W", 1, 1), 1);
                                        ::close(fd);
                                    });
    EXPECT_EQ(result.status, 0) << visible(result.out);
    EXPECT_TRUE(dir.read("doc.ttt.~1~") == changed);
    EXPECT_TRUE(std::filesystem::exists(dir / "doc.ccc.~1~"));
}

// A source that ends before the size it had when it was opened: the run fails with the
// read error and replaces nothing.
TEST_P(ChangingInputs, SourceThatShrinksWhileItIsRead)
{
    write_old_outputs(dir);
    dir.write("doc.htm", big_document());
    const Files before = files_except(dir.path(), "doc.htm");
    const std::string path = dir / "doc.htm";
    StalledRun result = run_stalled(converter_path(GetParam()), dir.path(), {"doc.htm", "h", "g", "1"}, channel_until_stall("h", compact()),
                                    [&path](pid_t) { ASSERT_EQ(::truncate(path.c_str(), 8 << 20), 0); });
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.ends_with("\rDETAG Error: Source file could not be read\r\x01")) << visible(result.out);
    EXPECT_EQ(files_except(dir.path(), "doc.htm"), before);
}

// A source that grows while it is read, as a log still being written: the run reads it to
// its end, beyond the size it had when it was opened, on every path (this document is
// shared among threads where the build has them).
TEST_P(ChangingInputs, SourceThatGrowsWhileItIsRead)
{
    dir.write("doc.htm", big_document());
    const std::string added = "<p>written while it was read</p>\r\n";
    const std::string path = dir / "doc.htm";
    StalledRun result = run_stalled(converter_path(GetParam()), dir.path(), {"doc.htm", "h", "g", "1"}, channel_until_stall("h", compact()),
                                    [&path, &added](pid_t) {
                                        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
                                        ASSERT_GE(fd, 0);
                                        ASSERT_EQ(::write(fd, added.data(), added.size()),
                                                  static_cast<ssize_t>(added.size()));
                                        ::close(fd);
                                    });
    EXPECT_EQ(result.status, 0) << visible(result.out);
    const RunResult rebuilt = run({"doc.htm", "u"});
    EXPECT_EQ(rebuilt.status, 0) << rebuilt.err;
    EXPECT_TRUE(dir.read("doc.dtg") == big_document() + added);
}

// The same without a race: a file of the system's that says it holds 4096 bytes and gives
// only a few.
TEST_P(ChangingInputs, SourceShorterThanItsSize)
{
    const char* short_file = "/sys/devices/system/cpu/online";
    struct stat st {};
    if (::stat(short_file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 4096)
        GTEST_SKIP() << short_file << " is not a 4096-byte file here";
    write_old_outputs(dir);
    link_to(dir, "doc.htm", short_file);
    const Files before = list_files(dir.path());

    RunResult result = run({"doc.htm", "h", "g", "{g}"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.channel.ends_with("\r0\rDETAG Error: Source file could not be read\r\x01"))
        << visible(result.channel);
    EXPECT_EQ(list_files(dir.path()), before);

    link_to(dir, "doc.ttt", short_file);
    dir.write("doc.ccc", ""); // a pair without pieces, as far as the counting pass sees
    const Files pair_before = list_files(dir.path());
    result = run({"doc.htm", "u", "g", "{g}"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.channel.ends_with("\rDETAG Error: UnDETAG data files do not match\r\x01"))
        << visible(result.channel);
    EXPECT_EQ(list_files(dir.path()), pair_before);
}

INSTANTIATE_TEST_SUITE_P(Builds, ChangingInputs, ::testing::Values("detag", "detagd"), build_name);

} // namespace
