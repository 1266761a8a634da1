// Signals in the middle of a large run: the run ends with the old outputs as they were and
// no temporary file left, or, where it was started to ignore the signal, completes.
#include "fault_support.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class Signals : public FaultRun {};

// A signal in the middle of a large run ends it; the old outputs stay as they were and no
// temporary file is left. New outputs are unnamed until the commit, so that holds for a
// signal that cannot be caught too; where the file system has no unnamed files, the run
// removes its named ones on the way out.
TEST_P(Signals, SignalInTheMiddleOfALargeRun)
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

// A signal that the run was started to ignore (nohup, a background job) stays ignored: the
// run goes on and replaces its outputs. Where the file system has no unnamed files, the
// run catches the ending signals to remove its named files, but not the ignored one.
TEST_P(Signals, SignalIgnoredFromTheStartDoesNotEndTheRun)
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

INSTANTIATE_TEST_SUITE_P(Builds, Signals, ::testing::Values("detag", "detagd"), build_name);

} // namespace
