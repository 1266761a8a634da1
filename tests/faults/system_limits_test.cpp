// Limits that the system sets on a run: threads that cannot be started, for want of
// address space or of processes.
#include "fault_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

class SystemLimits : public FaultRun {};

// Sanitizers reserve far more address space than any limit below allows.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DETAG_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

// Under an address-space limit of 80 MB, threads of 8 MB stacks cannot all be had: a large
// document is separated and rebuilt with the threads that could be started, or by the
// calling thread alone, byte for byte, where the run used to abort.
TEST_P(SystemLimits, ThreadsThatCannotBeStarted)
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
TEST_P(SystemLimits, ThreadsThatTheProcessLimitRefuses)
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

INSTANTIATE_TEST_SUITE_P(Builds, SystemLimits, ::testing::Values("detag", "detagd"), build_name);

} // namespace
