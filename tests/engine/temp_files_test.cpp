// The named temporary files of a run (on file systems without unnamed files) are removed
// by the handler of a signal that ends the run, however many the run holds: the list the
// handler reads has no limit, names forgotten in between leave room that later names
// take, and a forgotten name (a file kept under it) is left alone.
#include "temp_files.h"

#include "scratch_dir.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

using testing_support::list_files;

namespace {

constexpr int names_held = 20;

// In the child of the death test: makes the named files, removes some and makes others in
// their place, forgets one, then ends with `sig`. Exits with 1 when a file cannot be made.
void hold_names_and_die(const std::string& folder, int sig)
{
    std::vector<std::string> names(names_held);
    for (std::string& name : names)
        if (detag::open_named_temp(folder, 0600, name) < 0) std::_Exit(1);
    for (int i = 0; i < names_held; i += 4) detag::remove_temp_name(names[static_cast<std::size_t>(i)]);
    for (int i = 0; i < names_held; i += 4)
        if (detag::open_named_temp(folder, 0600, names[static_cast<std::size_t>(i)]) < 0) std::_Exit(1);
    detag::forget_temp_name(names.back()); // as for a file kept under that name
    std::raise(sig);
    std::_Exit(2); // not reached: the handler ends the process with the signal
}

TEST(TempFiles, SignalRemovesEveryNamedFileOfTheRun)
{
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        ScratchDir dir;
        EXPECT_EXIT(hold_names_and_die(dir.path() + "/", sig), ::testing::KilledBySignal(sig), "");
        const std::map<std::string, std::string> left = list_files(dir.path());
        ASSERT_EQ(left.size(), 1u) << "only the forgotten name stays";
        EXPECT_TRUE(left.begin()->first.starts_with(".detag-")) << left.begin()->first;
    }
}

} // namespace
