// End-to-end behaviour that a case file cannot set up: file modes, links, file size limits,
// large inputs. Runs over both builds.
#include "converter_paths.h"
#include "run_program.h"
#include "scratch_dir.h"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace testing_support;

namespace {

class Behaviour : public ::testing::TestWithParam<std::string> {
protected:
    RunResult run(const std::vector<std::string>& args, rlim_t file_size_limit = RLIM_INFINITY)
    {
        RunOptions options{dir.path(), args};
        options.file_size_limit = file_size_limit;
        return run_program(converter_path(GetParam()), options);
    }
    bool compact() const { return GetParam() == "detagd"; }
    mode_t mode_of(const std::string& name) const
    {
        struct stat st {};
        ::lstat((dir / name).c_str(), &st);
        return st.st_mode & 07777;
    }
    // A document of `size` bytes of tags and text, the same every time; `words` words
    // of text in each paragraph.
    static std::string html_document(std::size_t size, int words = 3)
    {
        std::string doc;
        for (int i = 0; doc.size() < size; ++i) {
            doc += "<p class=\"c" + std::to_string(i % 7) + "\">Line " + std::to_string(i);
            for (int w = 0; w < words; ++w) doc += " word";
            doc += ".</p>\r\n";
        }
        doc.resize(size);
        return doc;
    }

    ScratchDir dir;
};

TEST_P(Behaviour, ReadOnlyOldOutputsAreReplacedByNormalFiles)
{
    dir.write("doc.htm", "a<b>c");
    dir.write("doc.ccc", "old");
    dir.write("doc.ttt", "old");
    ::chmod((dir / "doc.ccc").c_str(), 0444);
    ::chmod((dir / "doc.ttt").c_str(), 0400);
    ASSERT_EQ(run({"doc.htm", "h", "g", "250"}).status, 0);
    EXPECT_EQ(dir.read("doc.ccc"), "<b>\r");
    EXPECT_EQ(dir.read("doc.ttt"), "a\x01" "c");
    EXPECT_EQ(mode_of("doc.ccc") & 0600, 0600u);
    EXPECT_EQ(mode_of("doc.ttt") & 0600, 0600u);

    dir.write("doc.dtg", "old");
    ::chmod((dir / "doc.dtg").c_str(), 0444);
    ASSERT_EQ(run({"doc.htm", "u", "g", "250"}).status, 0);
    EXPECT_EQ(dir.read("doc.dtg"), "a<b>c");
    EXPECT_EQ(mode_of("doc.dtg") & 0600, 0600u);
}

TEST_P(Behaviour, OutputNameThatIsASymbolicLinkIsReplacedNotFollowed)
{
    dir.write("doc.htm", "a<b>c");
    dir.write("victim", "must stay");
    ASSERT_EQ(::symlink("victim", (dir / "doc.txt").c_str()), 0);
    ASSERT_EQ(run({"doc.htm", "H", "g", "250"}).status, 0);
    EXPECT_EQ(dir.read("victim"), "must stay");
    EXPECT_EQ(dir.read("doc.txt"), "ac");
    EXPECT_EQ(list_files(dir.path()).count("link:doc.txt"), 0u);
}

// A full disk, simulated by a file size limit: the run fails with its write error and the
// old outputs are left exactly as they were, with no temporary file beside them.
TEST_P(Behaviour, FailedWritesLeaveOldOutputsUntouched)
{
    const std::string doc = html_document(3 << 20, 50); // few enough markers for either build
    dir.write("doc.htm", doc);
    dir.write("doc.ccc", "old code");
    dir.write("doc.ttt", "old text");
    dir.write("doc.txt", "old plain");
    dir.write("doc.dtg", "old rebuilt");
    const auto before = list_files(dir.path());
    const rlim_t limit = 1 << 20;

    RunResult pair = run({"doc.htm", "h"}, limit);
    EXPECT_EQ(pair.status, 1);
    EXPECT_TRUE(pair.out.ends_with("DETAG Error: Data files could not be written.\n\a")) << visible(pair.out);

    RunResult plain = run({"doc.htm", "H", "g", "{g}"}, limit);
    EXPECT_EQ(plain.status, 1);
    EXPECT_TRUE(plain.channel.ends_with("\rDETAG Error: Normal text file could not be written\r\x01"))
        << visible(plain.channel);
    EXPECT_EQ(list_files(dir.path()), before);

    // A pair that fits, then a rebuild that does not.
    ASSERT_EQ(run({"doc.htm", "h", "g", "250"}).status, 0);
    const auto pair_made = list_files(dir.path());
    RunResult rebuild = run({"doc.htm", "u"}, limit);
    EXPECT_EQ(rebuild.status, 1);
    EXPECT_TRUE(rebuild.out.ends_with("DETAG Error: UnDETAG output text file could not be written\n\a"))
        << visible(rebuild.out.substr(rebuild.out.size() > 200 ? rebuild.out.size() - 200 : 0));
    EXPECT_EQ(list_files(dir.path()), pair_made);
}

// Blocks of the source, the pair and the output are read and written in pieces; tags,
// CR runs and pieces that straddle those borders must come out as if read in one.
TEST_P(Behaviour, LargeDocumentRoundTripsAcrossBufferBorders)
{
    // Pieces of a thousand CRs from 200000 on: they straddle the source's and the code
    // file's block borders, and their runs of CRs in the text file straddle its borders.
    std::string doc = html_document(200000);
    for (int i = 0; i < 300; ++i) doc += "<i" + std::string(1000, '\r') + ">";
    dir.write("doc.htm", doc);
    RunResult separated = run({"doc.htm", "h"});
    ASSERT_EQ(separated.status, 0) << visible(separated.out);
    EXPECT_EQ(separated.err, "");
    EXPECT_TRUE(normalize_seconds(separated.out).ends_with("\b\b\b\b99 %\b\b\b\b100 %\n500900 bytes in 0 seconds.\n"))
        << visible(separated.out.substr(separated.out.size() - 60));
    ASSERT_EQ(run({"doc.htm", "u", "g", "250"}).status, 0);
    EXPECT_EQ(dir.read("doc.dtg"), doc);
}

// The rebuild takes the room of the rebuilt document before writing it, by the size that
// the counts give; that size must be exact, or room beyond the document's end would stay
// taken. Documents of whole blocks of the file system, so that one byte more shows: LF
// (pieces without CRs), CR LF with tags over line ends (pieces that hold CRs), and the same
// cut off inside such a tag (a cut-off piece that holds CRs).
TEST_P(Behaviour, RebuiltDocumentTakesNoRoomBeyondItsEnd)
{
    struct stat folder {};
    ASSERT_EQ(::stat(dir.path().c_str(), &folder), 0);
    const auto block = static_cast<std::size_t>(folder.st_blksize);
    std::string lf = html_document(64 * block);
    for (std::size_t at = 0; (at = lf.find("\r\n", at)) != std::string::npos;) lf.erase(at, 1);
    lf.resize(64 * block, '.');
    std::string crlf;
    for (int i = 0; crlf.size() < 64 * block; ++i) crlf += "<p\r\nclass=\"c" + std::to_string(i % 7) + "\">Line " + std::to_string(i) + ".</p>\r\n";
    crlf.resize(64 * block - 40);
    crlf += std::string(34, '.') + "<a\r\r\nb";
    const std::string tag_over_line_ends = crlf.substr(0, crlf.size() - 40) + std::string(40, '.');
    for (const std::string* doc : {&std::as_const(lf), &tag_over_line_ends, &std::as_const(crlf)}) {
        ASSERT_EQ(doc->size() % block, 0u);
        dir.write("doc.htm", *doc);
        ASSERT_EQ(run({"doc.htm", "h", "g", "250"}).status, 0);
        std::filesystem::remove(dir / "doc.dtg");
        ASSERT_EQ(run({"doc.htm", "u", "g", "250"}).status, 0);
        ASSERT_TRUE(dir.read("doc.dtg") == *doc);
        struct stat rebuilt {};
        ASSERT_EQ(::stat((dir / "doc.dtg").c_str(), &rebuilt), 0);
        EXPECT_LE(static_cast<std::size_t>(rebuilt.st_blocks) * 512, doc->size()) << doc->substr(doc->size() - 12);
    }
}

// The separation takes the file system's room ahead of its writes and gives back, at the
// end, what its outputs' bytes did not take: a pair and a plain-text file of a document
// written in many blocks take no room beyond their ends, over old outputs and without.
TEST_P(Behaviour, SeparatedFilesTakeNoRoomBeyondTheirEnds)
{
    struct stat folder {};
    ASSERT_EQ(::stat(dir.path().c_str(), &folder), 0);
    const auto block = static_cast<std::size_t>(folder.st_blksize);
    // Long pieces and long text, few markers: outputs of a megabyte for either build.
    std::string doc;
    for (int i = 0; doc.size() < (3u << 20); ++i)
        doc += "<p title=\"" + std::string(200, static_cast<char>('a' + i % 26)) + "\">" +
               std::string(300, static_cast<char>('A' + i % 26)) + " " + std::to_string(i) + "</p>\r\n";
    dir.write("doc.htm", doc);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(run({"doc.htm", "h", "g", "250"}).status, 0);
        ASSERT_EQ(run({"doc.htm", "H", "g", "250"}).status, 0);
        ASSERT_EQ(run({"doc.htm", "u", "g", "250"}).status, 0);
        ASSERT_TRUE(dir.read("doc.dtg") == doc);
        for (const char* name : {"doc.ttt", "doc.ccc", "doc.txt"}) {
            struct stat output {};
            ASSERT_EQ(::stat((dir / name).c_str(), &output), 0);
            const auto size = static_cast<std::size_t>(output.st_size);
            EXPECT_GT(size, 512u << 10) << name << ": written in one block";
            EXPECT_LE(static_cast<std::size_t>(output.st_blocks) * 512, (size + block - 1) / block * block) << name;
        }
    }
}

// Markers add no byte but are steps: with 50 empty pieces the percentage reaches 50 at the
// end, and each marker step repeats the value the CR before it reached.
TEST_P(Behaviour, MarkerStepsCountInTheRebuildProgress)
{
    std::string text, code;
    for (int i = 0; i < 50; ++i) {
        text += '\x01';
        code += '\r';
    }
    dir.write("doc.htm", "");
    dir.write("doc.ttt", text);
    dir.write("doc.ccc", code);
    RunResult result = run({"doc.htm", "u", "g", "{g}"});
    ASSERT_EQ(result.status, 0);
    std::string expected_progress = "Creating file: doc.dtg\r0\r";
    for (int n = 0; n <= 49; ++n) expected_progress += std::to_string(n) + "\r";
    expected_progress += "100\r50 bytes in 0 seconds\r\x01";
    EXPECT_TRUE(normalize_seconds(result.channel).ends_with(expected_progress)) << visible(result.channel);
    EXPECT_EQ(dir.read("doc.dtg"), "");
}

TEST_P(Behaviour, SourceThatIsAFifoIsRefusedWithoutWaiting)
{
    ASSERT_EQ(::mkfifo((dir / "doc.htm").c_str(), 0600), 0);
    RunResult result = run({"doc.htm", "h", "g", "{g}"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.channel, "DETAG Error: Source file could not be found\r\x01");
}

TEST_P(Behaviour, ChannelWhoseReaderIsGoneDoesNotChangeTheResult)
{
    dir.write("doc.htm", "a<b>c");
    RunOptions options{dir.path(), {"doc.htm", "h", "g", "{g}"}};
    options.channel_reader_gone = true;
    RunResult result = run_program(converter_path(GetParam()), options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(dir.read("doc.ccc"), "<b>\r");
    options.args = {"missing.htm", "h", "g", "{g}"};
    EXPECT_EQ(run_program(converter_path(GetParam()), options).status, 1);
}

using Files = std::map<std::string, std::string>;

// Descriptors 0 to 2 closed at start: no file of the run takes their numbers, so the
// console's bytes and the warning reach no output.
TEST_P(Behaviour, ClosedStandardDescriptorsReceiveNothing)
{
    const std::string doc = "a\x01<b>c"; // the 0x01 brings a warning to standard error
    dir.write("doc.htm", doc);
    for (const std::vector<int>& closed : {std::vector{0, 1}, {1, 2}, {0, 1, 2}}) {
        SCOPED_TRACE("closed: " + std::to_string(closed.size()) + " from " + std::to_string(closed.front()));
        RunOptions options{dir.path(), {"doc.htm", "h"}};
        options.in_child = [closed] {
            for (int fd : closed) ::close(fd);
        };
        EXPECT_EQ(run_program(converter_path(GetParam()), options).status, 0);
        EXPECT_EQ(list_files(dir.path()), (Files{{"doc.htm", doc}, {"doc.ccc", "<b>\r"}, {"doc.ttt", "a\x01\x01" "c"}}));
    }
}

// A console that cannot be written fails the run once its work is done: the outputs are
// in place, the exit status is 1 and a note says why. In channel mode the console is not
// the run's result.
TEST_P(Behaviour, ConsoleThatCannotBeWrittenFailsTheRun)
{
    dir.write("doc.htm", "a<b>c");
    const std::function<void()> full_disk = [] { ::dup2(::open("/dev/full", O_WRONLY), 1); };
    const std::function<void()> reader_gone = [] {
        int ends[2];
        if (::pipe(ends) != 0) ::_exit(126);
        ::close(ends[0]);
        ::dup2(ends[1], 1);
    };
    const std::string note = "DETAG Note: standard output could not be written: ";
    struct Row {
        std::vector<std::string> args;
        std::function<void()> console;
        int status;
        std::string err;
    } rows[] = {
        {{"doc.htm", "h"}, full_disk, 1, note + "No space left on device\n"},
        {{"doc.htm", "H"}, reader_gone, 1, note + "Broken pipe\n"},
        {{"doc.htm", "u"}, full_disk, 1, note + "No space left on device\n"},
        {{"doc.htm", "u", "g", "{g}"}, full_disk, 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.args[1] + " " + std::to_string(row.args.size()));
        RunOptions options{dir.path(), row.args};
        options.in_child = row.console;
        RunResult result = run_program(converter_path(GetParam()), options);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.err, row.err);
    }
    EXPECT_EQ(list_files(dir.path()), (Files{{"doc.htm", "a<b>c"}, {"doc.ccc", "<b>\r"}, {"doc.ttt", "a\x01" "c"},
                                             {"doc.txt", "ac"}, {"doc.dtg", "a<b>c"}}));
}

// Standard output that keeps each write apart: a socket of packets, read as the program
// writes. writes() gives one string per write call, once the program has ended.
class CountedWrites {
public:
    CountedWrites()
    {
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends_) != 0) return;
        reader_ = std::thread([this] {
            std::vector<char> packet(1 << 20);
            for (ssize_t n; (n = ::recv(ends_[0], packet.data(), packet.size(), 0)) > 0;)
                writes_.emplace_back(packet.data(), static_cast<std::size_t>(n));
        });
    }
    ~CountedWrites() { writes(); }
    CountedWrites(const CountedWrites&) = delete;
    CountedWrites& operator=(const CountedWrites&) = delete;
    int child() const { return ends_[1]; }
    const std::vector<std::string>& writes()
    {
        if (reader_.joinable()) {
            ::close(ends_[1]); // the program's copy is gone with it: the reader sees the end
            reader_.join();
            ::close(ends_[0]);
        }
        return writes_;
    }

private:
    int ends_[2] = {-1, -1};
    std::thread reader_;
    std::vector<std::string> writes_;
};

// To a file or a pipe the progress goes out with the run's other messages: a page's run
// takes one write (a few should a quarter second pass on a busy machine), not one for each
// percentage, and the bytes are those that reach a pipe.
TEST_P(Behaviour, ConsoleThatIsNotATerminalGathersTheProgress)
{
    dir.write("doc.htm", html_document(4096));
    for (const std::string op : {"h", "H", "u"}) {
        SCOPED_TRACE(op);
        const RunResult piped = run({"doc.htm", op});
        ASSERT_EQ(piped.status, 0);
        CountedWrites console;
        ASSERT_GE(console.child(), 0);
        RunOptions options{dir.path(), {"doc.htm", op}};
        options.in_child = [&console] { ::dup2(console.child(), 1); };
        EXPECT_EQ(run_program(converter_path(GetParam()), options).status, 0);
        std::string shown;
        for (const std::string& write : console.writes()) shown += write;
        EXPECT_LE(console.writes().size(), 3u);
        EXPECT_EQ(visible(normalize_seconds(shown)), visible(normalize_seconds(piped.out)));
        EXPECT_TRUE(shown.find("\b\b\b\b100 %\n") != std::string::npos) << visible(shown);
    }
}

// A pseudo-terminal in raw mode (no line-end translation): what a program writes to
// child() is read back from everything_shown().
class Terminal {
public:
    Terminal()
    {
        if (::openpty(&ours_, &child_, nullptr, nullptr, nullptr) != 0) return;
        termios mode {};
        ::tcgetattr(child_, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(child_, TCSANOW, &mode);
        ::fcntl(ours_, F_SETFL, O_NONBLOCK);
    }
    ~Terminal()
    {
        ::close(ours_);
        ::close(child_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    int child() const { return child_; }
    std::string everything_shown() const
    {
        std::string shown;
        char buf[4096];
        for (ssize_t n; (n = ::read(ours_, buf, sizeof buf)) > 0;) shown.append(buf, static_cast<std::size_t>(n));
        return shown;
    }

private:
    int ours_ = -1;
    int child_ = -1;
};

// On a terminal the console shows a control byte of a file name as "?", so an escape
// sequence in a name never reaches it. (To a file or a pipe names stay as they are.)
TEST_P(Behaviour, NamesWithControlBytesOnATerminal)
{
    dir.write("\x1b[2Jx.htm", "a<b>c");
    dir.write("\x1b[2Jw.htm", "\x01"); // the warning names the files
    Terminal out, err;
    ASSERT_GE(out.child(), 0);
    ASSERT_GE(err.child(), 0);
    RunOptions options{dir.path(), {}};
    options.in_child = [&out, &err] {
        ::dup2(out.child(), 1);
        ::dup2(err.child(), 2);
    };
    for (const std::vector<std::string>& args : {std::vector<std::string>{"\x1b[2Jx.htm", "h"}, {"\x1b[2Jx.htm", "u"},
                                                 {"\x1b[2Jw.htm", "h"}, {"\x1b[2Jgone.htm", "h"}}) {
        options.args = args;
        run_program(converter_path(GetParam()), options);
    }
    const std::string not_found = compact() ? "\nDETAG Error: Source file ?[2Jgone.htm could not be found.\n\a"
                                            : "DETAG Error: Source file could not be found.\n\a";
    EXPECT_EQ(visible(normalize_seconds(out.everything_shown())),
              visible("Reading:  ?[2Jx.htm\nCreating: ?[2Jx.ccc\nCreating: ?[2Jx.ttt\nDetaging HTML ?[2Jx.htm\n"
                      "  0 %\b\b\b0 %\b\b\b1 %\b\b\b2 %\b\b\b3 %\b\b\b4 %\b\b\b\b100 %\n5 bytes in 0 seconds.\n"
                      "\nSearching for smileys...1\nReading code: ?[2Jx.ccc\nReading text: ?[2Jx.ttt"
                      "\nUnDETAGing file: ?[2Jx.htm\nCreating file: ?[2Jx.dtg\n  0 %\b\b\b0 %\b\b\b1 %\b\b\b2 %"
                      "\b\b\b3 %\b\b\b4 %\b\b\b5 %\b\b\b6 %\b\b\b\b100 %\n6 bytes in 0 seconds.\n"
                      "Reading:  ?[2Jw.htm\nCreating: ?[2Jw.ccc\nCreating: ?[2Jw.ttt\nDetaging HTML ?[2Jw.htm\n"
                      "  0 %\b\b\b0 %\b\b\b\b100 %\n1 bytes in 0 seconds.\n" +
                      not_found));
    EXPECT_EQ(visible(err.everything_shown()),
              visible("DETAG Warning: ?[2Jw.ttt will not rebuild ?[2Jw.htm exactly\n"
                      "DETAG Note: ?[2Jgone.htm could not be opened: No such file or directory\n"));
}

// New outputs take the permission bits of the files they replace or, where there is none,
// those of the file they are made from: a private document never gives readable outputs.
TEST_P(Behaviour, PermissionBitsOfTheOutputs)
{
    auto run_with_umask = [this](std::vector<std::string> args) {
        RunOptions options{dir.path(), std::move(args)};
        options.in_child = [] { ::umask(022); };
        return run_program(converter_path(GetParam()), options).status;
    };
    dir.write("doc.htm", "a<b>c");
    ::chmod((dir / "doc.htm").c_str(), 0600);
    ASSERT_EQ(run_with_umask({"doc.htm", "h"}), 0);
    ASSERT_EQ(run_with_umask({"doc.htm", "H"}), 0);
    ASSERT_EQ(run_with_umask({"doc.htm", "u"}), 0);
    for (const char* name : {"doc.ccc", "doc.ttt", "doc.txt", "doc.dtg"}) EXPECT_EQ(mode_of(name), 0600u) << name;

    // A file replaced keeps its bits; a new one takes the source's, within the umask.
    ::chmod((dir / "doc.htm").c_str(), 0666);
    ::chmod((dir / "doc.ttt").c_str(), 0640);
    ::unlink((dir / "doc.ccc").c_str());
    ASSERT_EQ(run_with_umask({"doc.htm", "h"}), 0);
    EXPECT_EQ(mode_of("doc.ttt"), 0640u);
    EXPECT_EQ(mode_of("doc.ccc"), 0644u);

    // A symbolic link at an output name: its target's bits are never read, the new file
    // takes those of a fresh file, within the umask.
    dir.write("open to all", "x");
    ::chmod((dir / "open to all").c_str(), 0777);
    ::unlink((dir / "doc.txt").c_str());
    ASSERT_EQ(::symlink("open to all", (dir / "doc.txt").c_str()), 0);
    ASSERT_EQ(run_with_umask({"doc.htm", "H"}), 0);
    EXPECT_EQ(mode_of("doc.txt"), 0644u);
}

// A hard link is a name of its own: the output replaces that name, and the source keeps
// the document under its own. (The old files, not detag's own outputs, are kept too.)
TEST_P(Behaviour, OutputNameThatIsAHardLinkToTheSource)
{
    dir.write("doc.htm", "a<b>c");
    ASSERT_EQ(::link((dir / "doc.htm").c_str(), (dir / "doc.txt").c_str()), 0);
    ASSERT_EQ(::link((dir / "doc.htm").c_str(), (dir / "doc.ttt").c_str()), 0);
    ASSERT_EQ(run({"doc.htm", "H"}).status, 0);
    ASSERT_EQ(run({"doc.htm", "h"}).status, 0);
    EXPECT_EQ(list_files(dir.path()),
              (Files{{"doc.htm", "a<b>c"}, {"doc.txt", "ac"}, {"doc.ccc", "<b>\r"}, {"doc.ttt", "a\x01" "c"},
                     {"doc.txt.~1~", "a<b>c"}, {"doc.ttt.~1~", "a<b>c"}}));
}

// The same for a hard link spelt like the source in other case, on a file system that tells
// case apart: a name of its own, not an alias of the source.
TEST_P(Behaviour, HardLinkSpeltInOtherCaseIsANameOfItsOwn)
{
    dir.write("doc.TXT", ":p.x");
    ASSERT_EQ(::link((dir / "doc.TXT").c_str(), (dir / "doc.txt").c_str()), 0);
    RunResult r = run({"doc.TXT", "I"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(list_files(dir.path()), (Files{{"doc.TXT", ":p.x"}, {"doc.txt", "x"}, {"doc.txt.~1~", ":p.x"}}));
}

// A channel descriptor that is the source or an output of the run is dropped, with a note:
// its records never land in the user's files.
TEST_P(Behaviour, ChannelThatIsAFileOfTheRunIsDropped)
{
    const std::string doc = ":p.The big pond\r\n";
    struct Row {
        const char* file;
        int flags;
    };
    for (const Row& row : {Row{"doc.ipf", O_RDWR}, Row{"doc.ttt", O_WRONLY | O_APPEND}}) {
        dir.write("doc.ipf", doc);
        dir.write("doc.ttt", "\x01The big pond\r\n");
        dir.write("doc.ccc", ":p.\r");
        RunOptions options{dir.path(), {"doc.ipf", "i", "g", "5"}};
        const std::string path = dir / row.file;
        const int flags = row.flags;
        options.in_child = [path, flags] {
            const int fd = ::open(path.c_str(), flags);
            ::dup2(fd, 5);
        };
        RunResult r = run_program(converter_path(GetParam()), options);
        EXPECT_EQ(r.status, 0) << row.file;
        EXPECT_EQ(r.err, std::string("DETAG Note: the channel's descriptor 5 is ") + row.file +
                             ", a file of this run: nothing is sent on it\n");
        EXPECT_EQ(list_files(dir.path()),
                  (Files{{"doc.ipf", doc}, {"doc.ttt", "\x01The big pond\r\n"}, {"doc.ccc", ":p.\r"}}))
            << row.file;
    }
}

// A source that says it is empty but is not (a file of /proc) is read to its end, whatever
// its size said.
TEST_P(Behaviour, SourceLongerThanItsSizeIsReadToTheEnd)
{
    struct stat st {};
    if (::stat("/proc/version", &st) != 0 || st.st_size != 0) GTEST_SKIP() << "no /proc/version of size 0 here";
    const std::string version = testing_support::read_file("/proc/version");
    ASSERT_FALSE(version.empty());
    ASSERT_EQ(::symlink("/proc/version", (dir / "ver.htm").c_str()), 0);
    RunResult plain = run({"ver.htm", "H"});
    EXPECT_EQ(plain.status, 0);
    EXPECT_TRUE(normalize_seconds(plain.out).ends_with(std::to_string(version.size()) + " bytes in 0 seconds.\n"))
        << plain.out;
    EXPECT_EQ(dir.read("ver.txt"), version);
}

INSTANTIATE_TEST_SUITE_P(Builds, Behaviour, ::testing::Values("detag", "detagd"),
                         [](const ::testing::TestParamInfo<std::string>& build) { return build.param; });

TEST(DetagOnly, NoProgressRecordBeforeSearchInCompactBuild)
{
    ScratchDir dir;
    dir.write("doc.ttt", "");
    dir.write("doc.ccc", "");
    RunResult full = run_program(converter_path("detag"), {dir.path(), {"doc.htm", "u", "g", "{g}"}});
    RunResult compact = run_program(converter_path("detagd"), {dir.path(), {"doc.htm", "u", "g", "{g}"}});
    EXPECT_TRUE(full.channel.starts_with("0\rSearching for smileys...\r"));
    EXPECT_TRUE(compact.channel.starts_with("Searching for smileys...\r"));
}

// The compact build counts markers in 16 bits and takes the low 16 bits of the handle.
TEST(CompactBuild, RefusesMoreMarkersThanItsCountHolds)
{
    ScratchDir dir;
    dir.write("doc.ttt", std::string(32768, '\x01'));
    dir.write("doc.ccc", std::string(32768, '\r'));
    dir.write("doc.dtg", "old");
    RunResult compact = run_program(converter_path("detagd"), {dir.path(), {"doc.htm", "u"}});
    EXPECT_EQ(compact.status, 1);
    EXPECT_EQ(compact.out, "\nSearching for smileys...DETAG Error: UnDETAG data files are too large\n\a");
    EXPECT_EQ(dir.read("doc.dtg"), "old");

    dir.write("doc.ttt", std::string(32767, '\x01'));
    dir.write("doc.ccc", std::string(32767, '\r'));
    EXPECT_EQ(run_program(converter_path("detagd"), {dir.path(), {"doc.htm", "u", "g", "250"}}).status, 0);
    dir.write("doc.ttt", std::string(32768, '\x01'));
    dir.write("doc.ccc", std::string(32768, '\r'));
    RunResult full = run_program(converter_path("detag"), {dir.path(), {"doc.htm", "u", "g", "250"}});
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.out, "32768");
}

// The compact build warns when it separates a pair that it could not rebuild.
TEST(CompactBuild, WarnsWhenItsPairHoldsMoreMarkersThanItCanRebuild)
{
    ScratchDir dir;
    auto tags = [](std::size_t n) {
        std::string doc;
        for (std::size_t i = 0; i < n; ++i) doc += "<b>x";
        return doc;
    };
    dir.write("doc.htm", tags(32768));
    RunResult compact = run_program(converter_path("detagd"), {dir.path(), {"doc.htm", "h"}});
    EXPECT_EQ(compact.status, 0);
    EXPECT_EQ(compact.err, "DETAG Warning: doc.ttt holds more markers than detagd can rebuild\n"
                           "DETAG Note: doc.ttt holds 32768 markers; detagd rebuilds at most 32767\n");
    RunResult channel = run_program(converter_path("detagd"), {dir.path(), {"doc.htm", "h", "g", "{g}"}});
    EXPECT_NE(channel.channel.find("99\rDETAG Warning: doc.ttt holds more markers than detagd can rebuild\r100\r"),
              std::string::npos);
    EXPECT_EQ(run_program(converter_path("detag"), {dir.path(), {"doc.htm", "h"}}).err, "");

    dir.write("doc.htm", tags(32767));
    std::filesystem::remove(dir / "doc.ttt"); // no backup's warning
    std::filesystem::remove(dir / "doc.ccc");
    EXPECT_EQ(run_program(converter_path("detagd"), {dir.path(), {"doc.htm", "h"}}).err, "");
}

TEST(CompactBuild, TakesTheLowSixteenBitsOfTheHandle)
{
    ScratchDir dir;
    dir.write("doc.htm", "x");
    RunResult compact = run_program(converter_path("detagd"), {dir.path(), {"doc.htm", "H", "g", "{g+65536}"}});
    EXPECT_EQ(compact.status, 0);
    EXPECT_EQ(normalize_seconds(compact.channel), "Reading: doc.htm\rCreating: doc.txt\rDetaging HTML doc.htm\r0\r0\r100\r1 bytes in 0 seconds\r\x01");
    RunResult full = run_program(converter_path("detag"), {dir.path(), {"doc.htm", "H", "g", "{g+65536}"}});
    EXPECT_EQ(full.status, 0);
    EXPECT_EQ(full.channel, "");
}

} // namespace
