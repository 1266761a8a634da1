// Runs that are refused before they write anything: devices, names and paths beyond the
// system's limits, sources that are their own outputs, folders that take no new file. The
// channel holds exactly the expected records and every file stays as it was.
#include "fault_support.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

class RefusedRuns : public FaultRun {};

const char* const usage_start = "\nDETAG:  A Code Detagging Utility for ";

// A refused run: what is set up beside the old outputs, the arguments, and the channel.
struct Refusal {
    const char* name;
    std::function<void(const ScratchDir&)> prepare; // after the old outputs are written
    std::vector<std::string> args;
    std::string channel;                // empty: the usage screen, nothing on the channel
    std::optional<std::string> compact; // the compact build's channel, where it differs
};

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

TEST_P(RefusedRuns, RefusedRunsLeaveEveryFileAsItWas)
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
TEST_P(RefusedRuns, FolderThatTakesNoNewFile)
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
TEST_P(RefusedRuns, PathNearTheSystemLimitIsReportedWhole)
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

INSTANTIATE_TEST_SUITE_P(Builds, RefusedRuns, ::testing::Values("detag", "detagd"), build_name);

} // namespace
