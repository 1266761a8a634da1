// The folder's lock: a run that meets another run's commit waits for it and then reads or
// keeps what that run put in place; a lock held too long fails the run with nothing
// replaced.
#include "fault_support.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace testing_support;

namespace {

class Locks : public FaultRun {};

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

// A rebuild that starts while a separation puts a new pair in place waits for it, and
// reads the new pair: never one file of each.
TEST_P(Locks, RebuildThatStartsDuringACommit)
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

// Anyone who can read the folder can take its lock, and so hold up a run, never hang it:
// the run says at once that it waits, gives up after 10 seconds and replaces nothing. A
// separation waits for its commit, a rebuild for the opening of its pair; both at once.
TEST_P(Locks, LockHeldByAnotherRun)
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

INSTANTIATE_TEST_SUITE_P(Builds, Locks, ::testing::Values("detag", "detagd"), build_name);

} // namespace
