// The commit and the backups: outputs that cannot be replaced, a directory made at an
// output's name in the middle of the commit, a file system with neither unnamed files nor
// hard links, and old pairs kept by their bytes.
#include "fault_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <chrono>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace testing_support;

namespace {

class Commit : public FaultRun {};

// Undoes a change to the machine when it goes out of scope, also when the test fails.
class Undo {
public:
    Undo() = default;
    explicit Undo(std::function<void()> undo) : undo_(std::move(undo)) {}
    Undo(Undo&& other) noexcept : undo_(std::exchange(other.undo_, {})) {}
    Undo& operator=(Undo&&) = delete;
    ~Undo()
    {
        if (undo_) undo_();
    }

private:
    std::function<void()> undo_;
};

bool set_immutable(const std::string& path, bool on)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
}

constexpr uid_t nobody = 65534;

// Something that keeps the second output of a pair, the code file, from being replaced.
// What can be known before the scan fails the run there, with the creation error; what
// shows only at the commit puts the text file, already replaced, back.
struct Obstacle {
    const char* name;
    std::function<Undo(const std::string& folder)> place; // in the run's folder, among the old outputs
    bool as_nobody;
    std::string faults;
    bool known_before_scan;
    std::string note;
};

const Obstacle obstacles[] = {
    {"Immutable",
     [](const std::string& folder) {
         EXPECT_TRUE(set_immutable(folder + "/doc.ccc", true));
         return Undo([folder] { set_immutable(folder + "/doc.ccc", false); });
     },
     false, "", true, "doc.ccc cannot be replaced: Operation not permitted"},
    {"AnotherUsersFileInAStickyFolder",
     [](const std::string& folder) {
         // The run's user owns the text file; the code file is root's.
         EXPECT_EQ(::chmod(folder.c_str(), 01777), 0);
         EXPECT_EQ(::chown((folder + "/doc.ttt").c_str(), nobody, nobody), 0);
         return Undo();
     },
     true, "", true, "doc.ccc cannot be replaced: Operation not permitted"},
    {"MountPoint",
     [](const std::string& folder) {
         testing_support::write_file(folder + ".mounted", "mounted");
         const std::string point = folder + "/doc.ccc";
         EXPECT_EQ(::mount((folder + ".mounted").c_str(), point.c_str(), nullptr, MS_BIND, nullptr), 0);
         return Undo([point] { ::umount2(point.c_str(), MNT_DETACH); });
     },
     false, "", true, "doc.ccc cannot be replaced: Device or resource busy"},
    {"InputOutputErrorAtTheSecondReplacement", {}, false, "second_replace_fails", false,
     "doc.ccc could not be replaced: Input/output error"},
    {"InputOutputErrorAtTheSecondReplacementWithoutExchange", {}, false, "second_replace_fails,no_exchange", false,
     "doc.ccc could not be replaced: Input/output error"},
};

TEST_P(Commit, SecondOutputThatCannotBeReplaced)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: file flags, other owners and mounts";
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const Obstacle& obstacle : obstacles) {
        SCOPED_TRACE(obstacle.name);
        const std::string folder = dir / obstacle.name;
        dir.write(std::string(obstacle.name) + "/doc.htm", "new <b>document</b>");
        dir.write(std::string(obstacle.name) + "/doc.ttt", "old \x01text");
        dir.write(std::string(obstacle.name) + "/doc.ccc", "<i>\r");
        Undo undo = obstacle.place ? obstacle.place(folder) : Undo();
        const Files before = snapshot(folder);

        RunOptions options{folder, {converter_path(GetParam()), "doc.htm", "h", "g", "{g}"}};
        if (!obstacle.faults.empty()) options.in_child = with_faults(obstacle.faults);
        if (!obstacle.as_nobody) options.args.erase(options.args.begin());
        RunResult result = run_program(obstacle.as_nobody ? AS_NOBODY_BIN : converter_path(GetParam()), options);
        EXPECT_EQ(result.status, 1);
        if (obstacle.known_before_scan)
            EXPECT_EQ(visible(result.channel),
                      visible("Reading: doc.htm\rDETAG Error: Data files could not be opened\r\x01"));
        else
            EXPECT_TRUE(result.channel.ends_with("Detaging HTML doc.htm\r0\r" "0\r1\r2\r3\r4\r5\r6\r7\r8\r9\r"
                                                 "10\r11\r12\r13\r14\r15\r16\r17\r18\r"
                                                 "DETAG Error: Data files could not be written\r\x01"))
                << visible(result.channel);
        EXPECT_EQ(result.err, "DETAG Note: " + obstacle.note + "\n");
        EXPECT_EQ(snapshot(folder), before);
    }
}

// A FAT file system in a file, mounted through FUSE at `point` for as long as it lives. Its
// names ignore case, it has neither unnamed files nor exchanged names nor hard links, and it
// gives each spelling of a name an inode number of its own.
class FatMount {
public:
    FatMount(const std::string& image, const std::string& point) : point_(point)
    {
        ::mkdir(point.c_str(), 0755);
        const std::string commands = "truncate -s 8M '" + image + "' && mkfs.vfat '" + image + "' >/dev/null && fusefat -o rw+ '" +
                                     image + "' '" + point + "' >/dev/null 2>&1";
        mounted_ = std::system(commands.c_str()) == 0;
    }
    ~FatMount()
    {
        if (mounted_) ::umount2(point_.c_str(), 0);
    }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;
    explicit operator bool() const { return mounted_; }

private:
    std::string point_;
    bool mounted_ = false;
};

TEST_P(Commit, FileSystemThatIgnoresCase)
{
    if (::geteuid() != 0 || std::system("command -v fusefat mkfs.vfat >/dev/null") != 0)
        GTEST_SKIP() << "needs root, fusefat and mkfs.vfat";
    FatMount fat(dir / "fat.img", dir / "fat");
    if (!fat) GTEST_SKIP() << "fusefat could not mount a FAT image here (no FUSE device?)";
    const std::string folder = dir / "fat";

    // NOTES.txt, the plain-text name, is NOTES.TXT itself there.
    const std::string notes = ":p.Important :hp2.notes:ehp2..\r\n";
    dir.write("fat/NOTES.TXT", notes);
    RunResult refused = run_program(converter_path(GetParam()), {folder, {"NOTES.TXT", "I", "g", "{g}"}});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(visible(refused.channel),
              visible("Reading: NOTES.TXT\rDETAG Error: Source file is also an output file\r\x01"));
    EXPECT_EQ(refused.err, "DETAG Note: NOTES.TXT and NOTES.txt are the same file\n");
    EXPECT_EQ(list_files(folder), (Files{{"NOTES.TXT", notes}}));

    // Other outputs replace their old files there too, through named temporary files. The
    // old pair holds the new bytes: nothing is to be kept (FAT has no hard links to keep
    // it with).
    dir.write("fat/doc.htm", "a<b>c");
    dir.write("fat/doc.ccc", "<b>\r");
    dir.write("fat/doc.ttt", "a\x01" "c");
    RunResult separated = run_program(converter_path(GetParam()), {folder, {"doc.htm", "h", "g", "{g}"}});
    EXPECT_EQ(separated.status, 0) << visible(separated.channel) << separated.err;
    const Files pair{{"NOTES.TXT", notes}, {"doc.htm", "a<b>c"}, {"doc.ccc", "<b>\r"}, {"doc.ttt", "a\x01" "c"}};
    EXPECT_EQ(list_files(folder), pair);

    // An edited pair is to be kept, but FAT has no hard links: nothing is replaced. Its
    // times, in FAT's 2 seconds, may well be equal: they do not count.
    dir.write("fat/doc.ttt", "edited \x01" "c");
    dir.write("fat/doc.htm", "new<b>c");
    RunResult unkept = run_program(converter_path(GetParam()), {folder, {"doc.htm", "h", "g", "{g}"}});
    EXPECT_EQ(unkept.status, 1);
    EXPECT_TRUE(unkept.channel.ends_with("\rDETAG Error: Data files could not be opened\r\x01")) << visible(unkept.channel);
    EXPECT_EQ(unkept.err, "DETAG Note: doc.ttt could not be kept as doc.ttt.~1~: Operation not permitted\n");
    Files edited = pair;
    edited["doc.ttt"] = "edited \x01" "c";
    edited["doc.htm"] = "new<b>c";
    EXPECT_EQ(list_files(folder), edited);
}

// A directory made at an output name while the run stands in its commit is never hidden
// under a temporary name: whatever the exchange swapped out is checked, the directory goes
// back and the run fails, leaving no temporary file.
TEST_P(Commit, DirectoryMadeAtAnOutputNameDuringTheCommit)
{
    dir.write("doc.htm", "a<b>c");
    const pid_t pid = spawn({"doc.htm", "H", "g", "1"}, with_faults("stop_before_first_replace"));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(::mkdir((dir / "doc.txt").c_str(), 0755), 0);
    dir.write("doc.txt/important", "x");
    ::kill(pid, SIGCONT);
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(list_files(dir.path()), (Files{{"doc.htm", "a<b>c"}, {"doc.txt/important", "x"}}));
}

// Whether an old pair is kept is decided by its bytes alone, compared to the end of a large
// file: the same document separated again keeps nothing; an edit far into the text file,
// with both files given one time afterwards, is kept.
TEST_P(Commit, LargePairIsKeptByItsBytes)
{
    dir.write("doc.htm", big_document());
    ASSERT_EQ(run({"doc.htm", "h"}).status, 0);
    RunResult again = run({"doc.htm", "h"});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(files_except(dir.path(), "doc.htm").size(), 2u); // doc.ttt and doc.ccc, no backup

    std::string text = dir.read("doc.ttt");
    const std::string edited = text.replace(text.size() - 10, 1, "W");
    dir.write("doc.ttt", edited);
    const timespec one_time[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char* name : {"doc.ttt", "doc.ccc"}) ASSERT_EQ(::utimensat(AT_FDCWD, (dir / name).c_str(), one_time, 0), 0);
    RunResult kept = run({"doc.htm", "h"});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.err, "DETAG Warning: kept doc.ttt as doc.ttt.~1~\nDETAG Warning: kept doc.ccc as doc.ccc.~1~\n");
    EXPECT_TRUE(dir.read("doc.ttt.~1~") == edited);
}

// An old pair unchanged for a while is compared as the new pair is written, the commit
// reading neither file again: the same bytes keep nothing; an edit far into the text file,
// the same size, is kept, and so is a text file that the new one is the start of. Each old
// pair stands a second before its run, as one left by an earlier run does.
TEST_P(Commit, SettledPairComparedAsItIsWritten)
{
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };
    dir.write("doc.htm", big_document());
    ASSERT_EQ(run({"doc.htm", "h"}).status, 0);
    const std::string text = dir.read("doc.ttt"), code = dir.read("doc.ccc");
    settle();
    RunResult same = run({"doc.htm", "h"});
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.err, "");
    EXPECT_EQ(files_except(dir.path(), "doc.htm").size(), 2u); // doc.ttt and doc.ccc, no backup

    std::string edited = text;
    edited[edited.size() - 10] = 'W';
    dir.write("doc.ttt", edited);
    settle();
    RunResult kept = run({"doc.htm", "h"});
    EXPECT_EQ(kept.status, 0);
    EXPECT_EQ(kept.err, "DETAG Warning: kept doc.ttt as doc.ttt.~1~\nDETAG Warning: kept doc.ccc as doc.ccc.~1~\n");
    EXPECT_TRUE(dir.read("doc.ttt.~1~") == edited);
    EXPECT_TRUE(dir.read("doc.ttt") == text);

    dir.write("doc.ttt", text + "more");
    settle();
    RunResult longer = run({"doc.htm", "h"});
    EXPECT_EQ(longer.status, 0);
    EXPECT_EQ(longer.err, "DETAG Warning: kept doc.ttt as doc.ttt.~2~\nDETAG Warning: kept doc.ccc as doc.ccc.~2~\n");
    EXPECT_TRUE(dir.read("doc.ttt.~2~") == text + "more");
    EXPECT_TRUE(dir.read("doc.ccc.~2~") == code);
}

INSTANTIATE_TEST_SUITE_P(Builds, Commit, ::testing::Values("detag", "detagd"), build_name);

} // namespace
