// Bad inputs and faults, end to end: the message, the exit status and the files each run
// leaves. Old outputs stand beside every run that must fail, and must come through
// untouched, with no temporary file left beside them. Runs over both builds.
#include "converter_paths.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "stalled_run.h"

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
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

    ScratchDir dir;
};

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

// What a console run writes up to its fourth progress update.
std::string console_until_stall(const std::string& option)
{
    const std::string updates = "\b\b\b0 %\b\b\b1 %\b\b\b2 %\b\b\b3 %";
    if (option == "u")
        return "\nSearching for smileys..." + std::to_string(big_document_markers) +
               "\nReading code: doc.ccc\nReading text: doc.ttt\nUnDETAGing file: doc.htm\nCreating file: doc.dtg"
               "\n  0 %" + updates;
    std::string created = option == "h" ? "Creating: doc.ccc\nCreating: doc.ttt\n" : "Creating: doc.txt\n";
    return "Reading:  doc.htm\n" + created + "Detaging HTML doc.htm\n  0 %" + updates;
}

// A signal in the middle of a large run ends it; the old outputs stay as they were and
// the temporary files go with the run.
TEST_P(Faults, SignalInTheMiddleOfALargeRun)
{
    dir.write("doc.htm", big_document());
    ASSERT_EQ(run({"doc.htm", "h", "g", "{g}"}).status, 0); // a pair to rebuild from
    dir.write("doc.txt", "old plain");
    dir.write("doc.dtg", "old rebuilt");
    const Files before = snapshot(dir.path());

    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        for (const std::string option : {"u", "H", "h"}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + ", option " + option);
            StalledRun result = run_stalled(converter_path(GetParam()), dir.path(), {"doc.htm", option},
                                            console_until_stall(option), [sig](pid_t pid) { ::kill(pid, sig); });
            EXPECT_EQ(result.status, 128 + sig);
            EXPECT_EQ(snapshot(dir.path()), before);
        }
    }
}

// A signal that the run was started to ignore (nohup, a background job) stays ignored: the
// run goes on and replaces its outputs.
TEST_P(Faults, SignalIgnoredFromTheStartDoesNotEndTheRun)
{
    dir.write("doc.htm", big_document());
    for (int sig : {SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        dir.write("doc.txt", "old plain");
        StalledRun result = run_stalled(converter_path(GetParam()), dir.path(), {"doc.htm", "H"},
                                        console_until_stall("H"), [sig](pid_t pid) { ::kill(pid, sig); }, sig);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(dir.read("doc.txt").size(), big_document().size() - 4 * big_document_markers);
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
    StalledRun result = run_stalled(converter_path(GetParam()), dir.path(), {"doc.htm", "h"}, console_until_stall("h"),
                                    [&path](pid_t) { ASSERT_EQ(::truncate(path.c_str(), 8 << 20), 0); });
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.out.ends_with("%DETAG Error: Source file could not be read.\n\a")) << visible(result.out);
    EXPECT_EQ(files_except(dir.path(), "doc.htm"), before);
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
