// The channel of reports on another descriptor than a pipe of its own: on standard output,
// or on one that cannot be written.
#include "fault_support.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class Channel : public FaultRun {};

// With `g 1` the records go to standard output, in the order they were made; the marker
// count, which always goes to the console stream, stands between them.
TEST_P(Channel, ChannelOnStandardOutput)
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
TEST_P(Channel, ChannelThatCannotBeWritten)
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

INSTANTIATE_TEST_SUITE_P(Builds, Channel, ::testing::Values("detag", "detagd"), build_name);

} // namespace
