// End-to-end behaviour that a case file cannot set up: file modes, links, file size limits,
// large inputs. Runs over both builds.
#include "converter_paths.h"
#include "run_program.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

INSTANTIATE_TEST_SUITE_P(Builds, Behaviour, ::testing::Values("detag", "detagd"));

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
