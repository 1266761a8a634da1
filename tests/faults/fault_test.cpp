// Bad inputs and faults, end to end: the message, the exit status and the files each run
// leaves. Old outputs stand beside every run that must fail, and must come through
// untouched, with no temporary file left beside them. Runs over both builds.
#include "converter_paths.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "stalled_run.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <linux/fs.h>
#include <optional>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

using Files = std::map<std::string, std::string>;

const char* const usage_start = "\nDETAG:  A Code Detagging Utility for ";

void write_old_outputs(const ScratchDir& dir)
{
    dir.write("doc.ccc", "old code\r");
    dir.write("doc.ttt", "old \x01text");
    dir.write("doc.txt", "old plain");
    dir.write("doc.dtg", "old rebuilt");
}

// A tag, then a long line of text: few enough markers for a rebuild in the compact build.
const std::string big_line = "<br>" + std::string(4000, 'w') + "\r\n";
constexpr std::size_t big_document_markers = 4096;

// The document of the runs that are stopped halfway, 16 MB.
const std::string& big_document()
{
    static const std::string doc = [] {
        std::string lines;
        lines.reserve(big_line.size() * big_document_markers);
        for (std::size_t i = 0; i < big_document_markers; ++i) lines += big_line;
        return lines;
    }();
    return doc;
}

// Every file below `dir` with its bytes, but for one large file.
Files files_except(const std::string& dir, const std::string& name)
{
    Files files = list_files(dir);
    files.erase(name);
    return files;
}

// Each directory entry with its inode, size and time of last change: a file that was
// replaced, written or truncated shows a change without its bytes being compared.
Files snapshot(const std::string& dir)
{
    Files entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        entries[it->path().filename()] = std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                                         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return entries;
}

class Faults : public ::testing::TestWithParam<std::string> {
protected:
    RunResult run(const std::vector<std::string>& args)
    {
        return run_program(converter_path(GetParam()), {dir.path(), args});
    }
    bool compact() const { return GetParam() == "detagd"; }

    // Starts the converter in the scratch folder without waiting for it.
    pid_t spawn(const std::vector<std::string>& args, const std::function<void()>& in_child = {})
    {
        return testing_support::spawn(converter_path(GetParam()), dir.path(), args, in_child);
    }

    ScratchDir dir;
};

// In the child: standard error into the file `path`, for a run watched as it goes.
std::function<void()> errors_to(const std::string& path)
{
    return [path] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    };
}

// Waits until the run `pid` either ends (its status then in `status`) or says in its
// standard error, the file `err`, that it waits for another run's lock.
bool waits_for_lock(pid_t pid, const std::string& err, int& status)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream file(err);
        const std::string said((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (said.find("DETAG Note: waiting for another run on ") != std::string::npos) return true;
        if (::waitpid(pid, &status, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Runs that are refused: the channel holds exactly the expected records, and every file
// stays as it was.
struct Refusal {
    const char* name;
    std::function<void(const ScratchDir&)> prepare; // after the old outputs are written
    std::vector<std::string> args;
    std::string channel;                // empty: the usage screen, nothing on the channel
    std::optional<std::string> compact; // the compact build's channel, where it differs
};

void link_to(const ScratchDir& dir, const std::string& name, const std::string& target)
{
    ::unlink((dir / name).c_str());
    ASSERT_EQ(::symlink(target.c_str(), (dir / name).c_str()), 0) << name;
}

const std::string not_found = "DETAG Error: Source file could not be found\r\x01";
const std::string data_not_opened = "DETAG Error: UnDETAG data files could not be opened\r\x01";
const std::string long_name = std::string(296, 'n') + ".htm"; // longer than a name may be
const std::string long_path = [] {                           // longer than a path may be
    std::string path;
    while (path.size() < 5000) path += "./";
    return path + "doc.htm";
}();

const Refusal refusals[] = {
    {"DeviceAsSource", {}, {"/dev/zero", "h", "g", "{g}"}, not_found, {}},
    {"LinkToDeviceAsSource", [](const ScratchDir& d) { link_to(d, "doc.htm", "/dev/zero"); },
     {"doc.htm", "H", "g", "{g}"}, not_found, {}},
    {"LinkToNullDeviceAsSource", [](const ScratchDir& d) { link_to(d, "doc.ipf", "/dev/null"); },
     {"doc.ipf", "i", "g", "{g}"}, not_found, {}},
    {"TextFileIsADevice", [](const ScratchDir& d) { link_to(d, "doc.ttt", "/dev/zero"); },
     {"doc.htm", "u", "g", "{g}"}, data_not_opened, {}},
    {"CodeFileIsADevice", [](const ScratchDir& d) { link_to(d, "doc.ccc", "/dev/zero"); },
     {"doc.htm", "u", "g", "{g}"}, data_not_opened, {}},
    // Not even root may add a file to /proc.
    {"PairInAFolderNoOneMayWrite", {}, {"/proc/version", "h", "g", "{g}"},
     "Reading: /proc/version\rDETAG Error: Data files could not be opened\r\x01", {}},
    {"PlainTextInAFolderNoOneMayWrite", {}, {"/proc/version", "H", "g", "{g}"},
     "Reading: /proc/version\rDETAG Error: Normal text file could not be opened\r\x01", {}},
    // The compact build refuses any path beyond its 79 characters with the usage screen.
    {"SourceNameLongerThanTheSystemAllows", {}, {long_name, "h", "g", "{g}"}, not_found, ""},
    {"SourcePathLongerThanTheSystemAllows", {}, {long_path, "I", "g", "{g}"}, not_found, ""},
    {"PairNamesLongerThanTheSystemAllows", {}, {long_name, "u", "g", "{g}"}, data_not_opened, ""},
    // A source reached through a link to one of its own outputs would be replaced by it.
    {"SourceIsALinkToItsPlainText", [](const ScratchDir& d) { link_to(d, "doc.htm", "doc.txt"); },
     {"doc.htm", "H", "g", "{g}"}, "Reading: doc.htm\rDETAG Error: Source file is also an output file\r\x01", {}},
    {"SourceIsALinkToItsCodeFile", [](const ScratchDir& d) { link_to(d, "doc.htm", "doc.ccc"); },
     {"doc.htm", "h", "g", "{g}"}, "Reading: doc.htm\rDETAG Error: Source file is also an output file\r\x01", {}},
    {"SourceIsALinkToALinkToItsTextFile",
     [](const ScratchDir& d) {
         link_to(d, "other.htm", "doc.ttt");
         link_to(d, "doc.htm", "other.htm");
     },
     {"doc.htm", "h", "g", "{g}"}, "Reading: doc.htm\rDETAG Error: Source file is also an output file\r\x01", {}},
    // The text file is a link to the document's own rebuilt name: the rebuild would replace
    // the text it reads.
    {"TextFileIsALinkToTheRebuiltDocument",
     [](const ScratchDir& d) {
         d.write("doc.dtg", "edited \x01text");
         d.write("doc.ccc", "<b>\r");
         link_to(d, "doc.ttt", "doc.dtg");
     },
     {"doc.htm", "u", "g", "{g}"},
     "0\rSearching for smileys...\rReading code: doc.ccc\rReading text: doc.ttt\r"
     "DETAG Error: UnDETAG output text file could not be opened\r\x01",
     "Searching for smileys...\rReading code: doc.ccc\rReading text: doc.ttt\r"
     "DETAG Error: UnDETAG output text file could not be opened\r\x01"},
};

TEST_P(Faults, RefusedRunsLeaveEveryFileAsItWas)
{
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        ScratchDir scratch;
        write_old_outputs(scratch);
        scratch.write("doc.htm", "a<b>c");
        if (refusal.prepare) refusal.prepare(scratch);
        const Files before = list_files(scratch.path());

        RunResult result = run_program(converter_path(GetParam()), {scratch.path(), refusal.args});
        const std::string& expected = compact() && refusal.compact ? *refusal.compact : refusal.channel;
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(visible(result.channel), visible(expected));
        if (expected.empty()) {
            EXPECT_TRUE(result.out.starts_with(usage_start)) << visible(result.out);
        }
        EXPECT_EQ(list_files(scratch.path()), before);
    }
}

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

// Sets a run up to meet the system faults named in `faults` (see system_faults.cpp).
std::function<void()> with_faults(const std::string& faults)
{
    return [faults] {
        ::setenv("LD_PRELOAD", SYSTEM_FAULTS_LIB, 1);
        ::setenv("SYSTEM_FAULTS", faults.c_str(), 1);
    };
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

TEST_P(Faults, SecondOutputThatCannotBeReplaced)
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

TEST_P(Faults, FileSystemThatIgnoresCase)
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

// Permission bits do not stop root, so these runs are made as an unprivileged user.
TEST_P(Faults, FolderThatTakesNoNewFile)
{
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = "locked";
    dir.write(folder + "/doc.htm", "a<b>c");
    dir.write(folder + "/doc.ccc", "<b>\r");
    dir.write(folder + "/doc.ttt", "\x01");
    dir.write(folder + "/doc.txt", "old plain");
    dir.write(folder + "/doc.dtg", "old rebuilt");
    ASSERT_EQ(::chmod((dir / folder).c_str(), 0555), 0);
    const Files before = list_files(dir.path());

    struct Row {
        std::string option, channel;
    } rows[] = {
        {"h", "Reading: doc.htm\rDETAG Error: Data files could not be opened\r\x01"},
        {"H", "Reading: doc.htm\rDETAG Error: Normal text file could not be opened\r\x01"},
        {"u", std::string(compact() ? "" : "0\r") + "Searching for smileys...\rReading code: doc.ccc\r"
                  "Reading text: doc.ttt\rDETAG Error: UnDETAG output text file could not be opened\r\x01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.option);
        RunOptions options{dir / folder, {converter_path(GetParam()), "doc.htm", row.option, "g", "{g}"}};
        RunResult result = run_program(AS_NOBODY_BIN, options);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(visible(result.channel), visible(row.channel));
        EXPECT_EQ(list_files(dir.path()), before);
    }
}

// A path of nearly the system's limit works, and its messages reach the channel whole.
TEST_P(Faults, PathNearTheSystemLimitIsReportedWhole)
{
    std::string path;
    while (path.size() < 3800) path += std::string(250, 'd') + "/";
    path += "doc.htm";
    dir.write(path, "a<b>c");
    RunResult result = run({path, "h", "g", "{g}"});
    if (compact()) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.channel, "");
        return;
    }
    ASSERT_EQ(result.status, 0) << visible(result.channel.substr(0, 200));
    const std::string base = path.substr(0, path.size() - 3);
    EXPECT_TRUE(result.channel.starts_with("Reading: " + path + "\rCreating: " + base + "ccc\rCreating: " + base +
                                           "ttt\rDetaging HTML " + path + "\r"));
    EXPECT_EQ(dir.read(base + "ccc"), "<b>\r");
}

// With `g 1` the records go to standard output, in the order they were made; the marker
// count, which always goes to the console stream, stands between them.
TEST_P(Faults, ChannelOnStandardOutput)
{
    dir.write("doc.htm", "a<b>c<i>d");
    RunResult on_pipe = run({"doc.htm", "h", "g", "{g}"});
    RunResult on_stdout = run({"doc.htm", "h", "g", "1"});
    ASSERT_EQ(on_stdout.status, 0);
    EXPECT_EQ(visible(normalize_seconds(on_stdout.out)), visible(normalize_seconds(on_pipe.channel)));
    EXPECT_EQ(on_stdout.channel, "");

    on_pipe = run({"doc.htm", "u", "g", "{g}"});
    on_stdout = run({"doc.htm", "u", "g", "1"});
    ASSERT_EQ(on_stdout.status, 0);
    std::string expected = normalize_seconds(on_pipe.channel);
    const std::string search = "Searching for smileys...\r";
    expected.insert(expected.find(search) + search.size(), on_pipe.out);
    EXPECT_EQ(on_pipe.out, "2");
    EXPECT_EQ(visible(normalize_seconds(on_stdout.out)), visible(expected));
    EXPECT_EQ(dir.read("doc.dtg"), "a<b>c<i>d");
}

// A channel number that is not open when the run starts (the converter's own files take
// such numbers later) or that is open for reading only: the reports go nowhere, and
// never into a file of the run.
TEST_P(Faults, ChannelThatCannotBeWritten)
{
    dir.write("doc.htm", "a<b>c<i>d");
    for (const char* handle : {"0", "3", "4", "5", "6"}) {
        SCOPED_TRACE(handle);
        RunResult separated = run({"doc.htm", "h", "g", handle});
        EXPECT_EQ(separated.status, 0);
        EXPECT_EQ(separated.out, "");
        RunResult rebuilt = run({"doc.htm", "u", "g", handle});
        EXPECT_EQ(rebuilt.status, 0);
        EXPECT_EQ(rebuilt.out, "2");
        EXPECT_EQ(list_files(dir.path()), (Files{{"doc.htm", "a<b>c<i>d"},
                                                 {"doc.ccc", "<b>\r<i>\r"},
                                                 {"doc.ttt", "a\x01" "c\x01" "d"},
                                                 {"doc.dtg", "a<b>c<i>d"}}));
    }
}

// The channel's records on standard output ("g 1") up to the run's stall: each record is a
// write of its own, so the run stalls at a known point whatever the machine's speed (the
// console, not a terminal here, gathers its progress into few writes).
std::string channel_until_stall(const std::string& option, bool compact)
{
    const std::string updates = "0\r0\r1\r2\r3\r";
    if (option == "u")
        return (compact ? "" : "0\r") + std::string("Searching for smileys...\r") + std::to_string(big_document_markers) +
               "Reading code: doc.ccc\rReading text: doc.ttt\rUnDETAGing file: doc.htm\rCreating file: doc.dtg\r" + updates;
    std::string created = option == "h" ? "Creating: doc.ccc\rCreating: doc.ttt\r" : "Creating: doc.txt\r";
    return "Reading: doc.htm\r" + created + "Detaging HTML doc.htm\r" + updates;
}

// A signal in the middle of a large run ends it; the old outputs stay as they were and no
// temporary file is left. New outputs are unnamed until the commit, so that holds for a
// signal that cannot be caught too; where the file system has no unnamed files, the run
// removes its named ones on the way out.
TEST_P(Faults, SignalInTheMiddleOfALargeRun)
{
    dir.write("doc.htm", big_document());
    ASSERT_EQ(run({"doc.htm", "h", "g", "{g}"}).status, 0); // a pair to rebuild from
    dir.write("doc.txt", "old plain");
    dir.write("doc.dtg", "old rebuilt");
    const Files before = snapshot(dir.path());

    struct Row {
        std::string faults;
        std::vector<int> signals;
    } rows[] = {
        {"", {SIGINT, SIGTERM, SIGHUP, SIGKILL, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU}},
        {"no_unnamed_files", {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU}},
    };
    for (const Row& row : rows) {
        for (int sig : row.signals) {
            for (const std::string option : {"u", "H", "h"}) {
                SCOPED_TRACE(std::string(strsignal(sig)) + ", option " + option + " " + row.faults);
                StalledRun result = run_stalled(
                    converter_path(GetParam()), dir.path(), {"doc.htm", option, "g", "1"}, channel_until_stall(option, compact()),
                    [sig](pid_t pid) { ::kill(pid, sig); }, 0, row.faults.empty() ? nullptr : with_faults(row.faults));
                EXPECT_EQ(result.status, 128 + sig);
                EXPECT_EQ(snapshot(dir.path()), before);
            }
        }
    }
}

// A directory made at an output name while the run stands in its commit is never hidden
// under a temporary name: whatever the exchange swapped out is checked, the directory goes
// back and the run fails, leaving no temporary file.
TEST_P(Faults, DirectoryMadeAtAnOutputNameDuringTheCommit)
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

// A separation that starts while detag-merge stands in its commit waits for it, then keeps
// the merged pair by its bytes before it replaces it: the translation is never lost,
// whichever run comes first (merge first, then separation: the merge tests).
TEST(MergeAndSeparation, SeparationDuringAMergeKeepsTheMergedPair)
{
    ScratchDir dir, errors;
    dir.write("old.ipf", ":p.Hello.\r\n:p.Goodbye.\r\n");
    ASSERT_EQ(run_program(converter_path("detag"), {dir.path(), {"old.ipf", "i"}}).status, 0);
    std::string translation = dir.read("old.ttt");
    translation.replace(translation.find("Hello."), 6, "Hallo.");
    dir.write("old.ttt", translation);
    dir.write("new.ipf", ":p.Hello.\r\n:p.See you.\r\n:p.Goodbye.\r\n");

    const pid_t merge = testing_support::spawn(DETAG_MERGE_BIN, dir.path(), {"old.ipf", "new.ipf", "i"},
                                               with_faults("stop_before_first_replace"));
    int status = 0;
    ASSERT_EQ(::waitpid(merge, &status, WUNTRACED), merge);
    ASSERT_TRUE(WIFSTOPPED(status));
    const pid_t separation =
        testing_support::spawn(converter_path("detag"), dir.path(), {"new.ipf", "i"}, errors_to(errors / "err"));
    int separation_status = -1;
    EXPECT_TRUE(waits_for_lock(separation, errors / "err", separation_status));
    ::kill(merge, SIGCONT);
    ASSERT_EQ(::waitpid(merge, &status, 0), merge);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    if (separation_status == -1) {
        ASSERT_EQ(::waitpid(separation, &separation_status, 0), separation);
    }
    EXPECT_EQ(WEXITSTATUS(separation_status), 0);

    EXPECT_NE(dir.read("new.ttt.~1~").find("Hallo."), std::string::npos);
    EXPECT_EQ(dir.read("new.ttt").find("Hallo."), std::string::npos);
    EXPECT_EQ(errors.read("err"), "DETAG Note: waiting for another run on .\n"
                                  "DETAG Warning: kept new.ttt as new.ttt.~1~\n"
                                  "DETAG Warning: kept new.ccc as new.ccc.~1~\n");
}

// Sanitizers reserve far more address space than any limit below allows.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DETAG_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

// Under an address-space limit of 80 MB, threads of 8 MB stacks cannot all be had: a large
// document is separated and rebuilt with the threads that could be started, or by the
// calling thread alone, byte for byte, where the run used to abort.
TEST_P(Faults, ThreadsThatCannotBeStarted)
{
#ifdef DETAG_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit and a sanitizer do not go together";
#endif
    const std::string doc = big_document().substr(0, 6'000'000);
    dir.write("doc.htm", doc);
    RunOptions options{dir.path(), {}};
    options.in_child = [] {
        const struct rlimit limit{80'000'000, 80'000'000};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    for (const char* option : {"h", "H", "u"}) {
        options.args = {"doc.htm", option};
        RunResult r = run_program(converter_path(GetParam()), options);
        EXPECT_EQ(r.status, 0) << option << ": " << r.err;
    }
    EXPECT_TRUE(dir.read("doc.dtg") == doc);
    EXPECT_EQ(dir.read("doc.txt").size(), doc.size() - 4 * (doc.size() / big_line.size() + 1));
}

// The same under a process limit (ulimit -u) that leaves no room for a thread at all: the
// calling thread does every pass alone. Root is not held to the limit: the runs are nobody's.
TEST_P(Faults, ThreadsThatTheProcessLimitRefuses)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
    const std::string doc = big_document().substr(0, 6'000'000);
    dir.write("doc.htm", doc);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    RunOptions options{dir.path(), {}};
    // In a sanitizer build: LeakSanitizer's check at the exit needs a thread of its own,
    // which the limit refuses.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asan_options = std::string(asan ? asan : "") + ":detect_leaks=0";
    options.in_child = [asan_options] {
        const struct rlimit limit{1, 1}; // nobody's one process: this run
        ::setrlimit(RLIMIT_NPROC, &limit);
        ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    };
    for (const char* option : {"h", "H", "u"}) {
        options.args = {converter_path(GetParam()), "doc.htm", option};
        RunResult r = run_program(AS_NOBODY_BIN, options);
        EXPECT_EQ(r.status, 0) << option << ": " << r.err;
    }
    EXPECT_TRUE(dir.read("doc.dtg") == doc);
    EXPECT_EQ(dir.read("doc.txt").size(), doc.size() - 4 * (doc.size() / big_line.size() + 1));
}

// The text file changes between the rebuild's counting and interleaving passes of a large
// pair, shared among threads. Replaced under its name, as an editor saves, it does not
// reach the run: both passes read the file opened once. Written in place, a marker taken
// out, the interleaving pass finds other markers than the counting pass did: the run fails
// and the old document stays.
TEST_P(Faults, TextFileChangedBetweenTheRebuildsPasses)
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
TEST_P(Faults, RefusedPairIsExplainedFromTheFilesItRead)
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

// A rebuild that starts while a separation puts a new pair in place waits for it, and
// reads the new pair: never one file of each.
TEST_P(Faults, RebuildThatStartsDuringACommit)
{
    dir.write("doc.htm", "old<b>doc");
    ASSERT_EQ(run({"doc.htm", "h", "g", "{g}"}).status, 0);
    dir.write("doc.htm", "new<i>doc<u>ument");

    // The separation stops between its two replacements: one file of the pair is new.
    const pid_t separation = spawn({"doc.htm", "h"}, with_faults("stop_after_first_replace"));
    int status = 0;
    ASSERT_EQ(::waitpid(separation, &status, WUNTRACED), separation);
    ASSERT_TRUE(WIFSTOPPED(status));
    ScratchDir elsewhere;
    const pid_t rebuild = spawn({"doc.htm", "u"}, errors_to(elsewhere / "err"));
    // The rebuild either ends, or waits for the folder's lock: it can go no further.
    int rebuild_status = -1;
    EXPECT_TRUE(waits_for_lock(rebuild, elsewhere / "err", rebuild_status));
    ::kill(separation, SIGCONT);
    ASSERT_EQ(::waitpid(separation, &status, 0), separation);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    if (rebuild_status == -1) {
        ASSERT_EQ(::waitpid(rebuild, &rebuild_status, 0), rebuild);
    }
    EXPECT_EQ(WEXITSTATUS(rebuild_status), 0);
    EXPECT_EQ(dir.read("doc.dtg"), "new<i>doc<u>ument");
}

// Whether an old pair is kept is decided by its bytes alone, compared to the end of a large
// file: the same document separated again keeps nothing; an edit far into the text file,
// with both files given one time afterwards, is kept.
TEST_P(Faults, LargePairIsKeptByItsBytes)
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

// Anyone who can read the folder can take its lock, and so hold up a run, never hang it:
// the run says at once that it waits, gives up after 10 seconds and replaces nothing. A
// separation waits for its commit, a rebuild for the opening of its pair; both at once.
TEST_P(Faults, LockHeldByAnotherRun)
{
    ScratchDir other, errors;
    dir.write("doc.htm", "a<b>c");
    ASSERT_EQ(run({"doc.htm", "h"}).status, 0);
    dir.write("doc.htm", "new<i>document");
    other.write("doc.htm", "a<b>c");
    ASSERT_EQ(run_program(converter_path(GetParam()), {other.path(), {"doc.htm", "h"}}).status, 0);
    const Files before = list_files(dir.path()), other_before = list_files(other.path());

    const int shared = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    const int exclusive = ::open(other.path().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(shared, LOCK_SH), 0);
    ASSERT_EQ(::flock(exclusive, LOCK_EX), 0);
    const pid_t separation = spawn({"doc.htm", "h"}, errors_to(errors / "separation"));
    const pid_t rebuild =
        testing_support::spawn(converter_path(GetParam()), other.path(), {"doc.htm", "u"}, errors_to(errors / "rebuild"));
    int status = -1;
    EXPECT_TRUE(waits_for_lock(separation, errors / "separation", status));
    EXPECT_TRUE(waits_for_lock(rebuild, errors / "rebuild", status));
    ASSERT_EQ(::waitpid(separation, &status, 0), separation);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    ASSERT_EQ(::waitpid(rebuild, &status, 0), rebuild);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    ::close(shared);
    ::close(exclusive);

    EXPECT_EQ(errors.read("separation"), "DETAG Note: waiting for another run on .\n"
                                         "DETAG Note: doc.ttt could not be replaced: another run held . for 10 "
                                         "seconds: nothing was replaced\n");
    EXPECT_EQ(errors.read("rebuild"), "DETAG Note: waiting for another run on .\n"
                                      "DETAG Note: doc.ttt and doc.ccc could not be opened: another run held . for "
                                      "10 seconds: nothing was replaced\n");
    EXPECT_EQ(list_files(dir.path()), before);
    EXPECT_EQ(list_files(other.path()), other_before);
}

// A signal that the run was started to ignore (nohup, a background job) stays ignored: the
// run goes on and replaces its outputs. Where the file system has no unnamed files, the
// run catches the ending signals to remove its named files, but not the ignored one.
TEST_P(Faults, SignalIgnoredFromTheStartDoesNotEndTheRun)
{
    dir.write("doc.htm", big_document());
    for (const std::string faults : {"", "no_unnamed_files"}) {
        for (int sig : {SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + " " + faults);
            dir.write("doc.txt", "old plain");
            StalledRun result = run_stalled(converter_path(GetParam()), dir.path(), {"doc.htm", "H", "g", "1"},
                                            channel_until_stall("H", compact()), [sig](pid_t pid) { ::kill(pid, sig); }, sig,
                                            faults.empty() ? nullptr : with_faults(faults));
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(dir.read("doc.txt").size(), big_document().size() - 4 * big_document_markers);
        }
    }
}

// A source that ends before the size it had when it was opened: the run fails with the
// read error and replaces nothing.
TEST_P(Faults, SourceThatShrinksWhileItIsRead)
{
    write_old_outputs(dir);
    dir.write("doc.htm", big_document());
    const Files before = files_except(dir.path(), "doc.htm");
    const std::string path = dir / "doc.htm";
    StalledRun result = run_stalled(converter_path(GetParam()), dir.path(), {"doc.htm", "h", "g", "1"},
                                    channel_until_stall("h", compact()),
                                    [&path](pid_t) { ASSERT_EQ(::truncate(path.c_str(), 8 << 20), 0); });
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.ends_with("\rDETAG Error: Source file could not be read\r\x01")) << visible(result.out);
    EXPECT_EQ(files_except(dir.path(), "doc.htm"), before);
}

// A source that grows while it is read, as a log still being written: the run reads it to
// its end, beyond the size it had when it was opened, on every path (this document is
// shared among threads where the build has them).
TEST_P(Faults, SourceThatGrowsWhileItIsRead)
{
    dir.write("doc.htm", big_document());
    const std::string added = "<p>written while it was read</p>\r\n";
    const std::string path = dir / "doc.htm";
    StalledRun result = run_stalled(converter_path(GetParam()), dir.path(), {"doc.htm", "h", "g", "1"},
                                    channel_until_stall("h", compact()),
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
TEST_P(Faults, SourceShorterThanItsSize)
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

INSTANTIATE_TEST_SUITE_P(Builds, Faults, ::testing::Values("detag", "detagd"));

} // namespace
