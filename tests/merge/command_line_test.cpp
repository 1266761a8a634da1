// detag-merge's command line, its errors and its warnings. A run that fails or is refused
// leaves every file as it was.
#include "merge_support.h"

#include <fcntl.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testing_support;

namespace {

const std::string old_ipf = ":userdoc.\n:p.Hello.\n:p.Goodbye.\n:euserdoc.\n";
const std::string new_ipf = ":userdoc.\n:p.Hello.\n:p.See you.\n:euserdoc.\n";

// old.ipf with its translated pair, and new.ipf.
void translated_old_and_new(const ScratchDir& dir)
{
    dir.write("old.ipf", old_ipf);
    run_detag(dir.path(), {"old.ipf", "i"});
    dir.write("old.ttt", replace_first(replace_first(dir.read("old.ttt"), "Hello.", "Hallo."), "Goodbye.", "Tschuess."));
    dir.write("new.ipf", new_ipf);
}

const std::string try_help = "Try 'detag-merge --help' for more information.\n";

struct UsageError {
    std::vector<std::string> args;
    std::string message;
};

class UsageErrors : public ::testing::TestWithParam<UsageError> {};

TEST_P(UsageErrors, ExitTwoAndWriteNothing)
{
    ScratchDir dir;
    translated_old_and_new(dir);
    const auto before = list_files(dir.path());
    RunResult r = run_merge(dir.path(), GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "detag-merge: " + GetParam().message + "\n" + try_help);
    EXPECT_EQ(list_files(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, UsageErrors,
    ::testing::Values(
        UsageError{{}, "OLD, NEW and the markup letter are needed"},
        UsageError{{"old.ipf", "new.ipf"}, "OLD, NEW and the markup letter are needed"},
        UsageError{{"old.ipf", "new.ipf", "x"}, "the markup letter is i, h or c, not 'x'"},
        UsageError{{"old.ipf", "new.ipf", "I"}, "the markup letter is i, h or c, not 'I'"},
        UsageError{{"old.ipf", "new.ipf", "ipf"}, "the markup letter is i, h or c, not 'ipf'"},
        UsageError{{"old.ipf", "new.ipf", "c", "{"}, "c needs the characters ON and OFF"},
        UsageError{{"old.ipf", "new.ipf", "c", "{{", "}"}, "ON and OFF are one character each"},
        UsageError{{"old.ipf", "new.ipf", "i", "u"}, "too many arguments, from 'u'"},
        UsageError{{"--frobnicate", "old.ipf", "new.ipf", "i"}, "unknown option '--frobnicate'"},
        UsageError{{"old.ipf", "new.ipf", "i", "--pair"}, "option '--pair' needs an argument"},
        UsageError{{"ab", "new.ipf", "i"}, "'ab' is too short: the pair's names replace its last three characters"},
        UsageError{{"--pair", "old.ccc", "old.ipf", "new.ipf", "i"}, "--pair takes the text file, not the code file"}),
    [](const ::testing::TestParamInfo<UsageError>& param) { return "case" + std::to_string(param.index); });

TEST(Options, HelpAndVersion)
{
    ScratchDir dir;
    RunResult help = run_merge(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: detag-merge [--pair TEXTFILE] OLD NEW {i | h | c ON OFF}\n", 0), 0u) << help.out;
    RunResult version = run_merge(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("detag-merge (detag) ", 0), 0u) << version.out;
    EXPECT_EQ(list_files(dir.path()).size(), 0u);
}

// The translation under names of its own: --pair names the text file, the code file is
// the one beside it with the same stem.
TEST(Options, PairGivenByItsTextFile)
{
    ScratchDir dir;
    translated_old_and_new(dir);
    dir.write("guide.de.ttt", dir.read("old.ttt"));
    dir.write("guide.de.ccc", dir.read("old.ccc"));
    ::unlink((dir / "old.ttt").c_str());
    ::unlink((dir / "old.ccc").c_str());
    RunResult r = run_merge(dir.path(), {"-p", "guide.de.ttt", "old.ipf", "new.ipf", "i"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "new.ttt:3: changed: See you.\n"
                     "runs:   4 carried, 0 check, 0 moved, 0 new, 1 changed, 0 removed (1 to translate)\n"
                     "pieces: 4 carried, 0 moved, 0 new, 0 changed, 0 removed\n");
    run_detag(dir.path(), {"new.ipf", "u"});
    EXPECT_EQ(dir.read("new.dtg"), ":userdoc.\n:p.Hallo.\n:p.See you.\n:euserdoc.\n");
}

TEST(Options, CustomMarkup)
{
    ScratchDir dir;
    dir.write("old.txt", "{b}one{/b} two {i}three{/i}\n");
    run_detag(dir.path(), {"old.txt", "c", "{", "}"});
    dir.write("old.ttt", replace_first(replace_first(dir.read("old.ttt"), "one", "eins"), "three", "drei"));
    dir.write("new.txt", "{b}one{/b} two {u}three{/u}\n");
    RunResult r = run_merge(dir.path(), {"old.txt", "new.txt", "c", "{", "}"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The pieces around "three" changed: the runs beside them keep their translation, to be
    // checked.
    EXPECT_EQ(r.out, "new.ttt:1: check: two\nnew.ttt:1: check: drei\n"
                     "runs:   3 carried, 2 check, 0 moved, 0 new, 0 changed, 0 removed (0 to translate)\n"
                     "pieces: 2 carried, 0 moved, 0 new, 2 changed, 0 removed\n");
    run_detag(dir.path(), {"new.txt", "u"});
    EXPECT_EQ(dir.read("new.dtg"), "{b}eins{/b} two {u}drei{/u}\n");
}

const std::string not_exact =
    "its text holds a 0x01 byte, or a CR stands right before a piece of markup while some piece holds a CR\n";

struct Failure {
    std::string name;
    void (*prepare)(const ScratchDir&);  // after the translated pair and new.ipf are made
    std::vector<std::string> args;
    std::string error;
};

const std::vector<Failure> failures = {
    {"old_version_missing", [](const ScratchDir& d) { ::unlink((d / "old.ipf").c_str()); },
     {"old.ipf", "new.ipf", "i"}, "detag-merge: cannot read old.ipf: No such file or directory\n"},
    {"code_file_missing", [](const ScratchDir& d) { ::unlink((d / "old.ccc").c_str()); },
     {"old.ipf", "new.ipf", "i"}, "detag-merge: cannot read old.ccc: No such file or directory\n"},
    {"new_version_is_a_directory", [](const ScratchDir& d) { ::mkdir((d / "dir.ipf").c_str(), 0755); },
     {"old.ipf", "dir.ipf", "i"}, "detag-merge: cannot read dir.ipf: it is a directory\n"},
    {"marker_deleted_from_text_file",
     [](const ScratchDir& d) { d.write("old.ttt", replace_first(d.read("old.ttt"), "\x01Hallo", "Hallo")); },
     {"old.ipf", "new.ipf", "i"},
     "detag-merge: old.ttt and old.ccc do not fit together (3 markers in the text file, 4 CRs in the code file): "
     "a marker deleted or added, or a file saved with other line ends\n"},
    // The new pair's names are the translated pair's.
    {"new_pair_is_the_translation", [](const ScratchDir& d) { d.write("old.new", new_ipf); },
     {"old.ipf", "old.new", "i"}, "detag-merge: old.ttt would replace old.ttt, which this run reads\n"},
    {"new_version_is_its_own_text_file", [](const ScratchDir& d) { d.write("new.ttt", new_ipf); },
     {"old.ipf", "new.ttt", "i"}, "detag-merge: new.ttt would replace new.ttt, which this run reads\n"},
    {"new_pair_links_to_the_translation",
     [](const ScratchDir& d) {
         ::mkdir((d / "v2").c_str(), 0755);
         d.write("v2/new.ipf", new_ipf);
         ASSERT_EQ(::symlink("../old.ccc", (d / "v2/new.ccc").c_str()), 0);
     },
     {"old.ipf", "v2/new.ipf", "i"},
     "detag-merge: v2/new.ccc would replace old.ccc, which this run reads\n"},
    {"new_text_file_is_a_directory", [](const ScratchDir& d) { ::mkdir((d / "new.ttt").c_str(), 0755); },
     {"old.ipf", "new.ipf", "i"}, "detag-merge: new.ttt cannot be replaced: Is a directory\n"},
    // A 0x01 byte in the text: the new version's pair does not read back.
    {"new_version_gives_no_pair", [](const ScratchDir& d) { d.write("new.ipf", replace_first(new_ipf, "See you.", "See\x01you.")); },
     {"old.ipf", "new.ipf", "i"}, "detag-merge: new.ipf gives a pair that cannot be read back: " + not_exact},
};

class Failures : public ::testing::TestWithParam<Failure> {};

TEST_P(Failures, ExitOneAndWriteNothing)
{
    ScratchDir dir;
    translated_old_and_new(dir);
    GetParam().prepare(dir);
    const auto before = list_files(dir.path());
    RunResult r = run_merge(dir.path(), GetParam().args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, GetParam().error);
    EXPECT_EQ(list_files(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(RefusedInputs, Failures, ::testing::ValuesIn(failures),
                         [](const ::testing::TestParamInfo<Failure>& param) { return param.param.name; });

// Documents too large for the memory the merge may use are refused before they are read,
// with the limit in the message: here the process's address-space limit decides.
#if defined(__SANITIZE_ADDRESS__)
#define MERGE_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MERGE_UNDER_ASAN 1
#endif
#endif

TEST(Limits, DocumentsTooLargeForTheMemoryLimit)
{
#ifdef MERGE_UNDER_ASAN
    GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit under an address-space limit";
#endif
    ScratchDir dir;
    translated_old_and_new(dir);
    const std::string big(7'000'000, 'x');
    dir.write("new.ipf", new_ipf + big);
    dir.write("old.ipf", old_ipf + big);
    const auto before = list_files(dir.path());
    RunOptions options{dir.path(), {"old.ipf", "new.ipf", "i"}};
    options.in_child = [] {
        struct rlimit limit {256u << 20, 256u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    RunResult r = run_program(merge_program, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string together = std::to_string(old_ipf.size() + new_ipf.size() + 2 * big.size());
    EXPECT_EQ(r.err, "detag-merge: cannot merge old.ipf and new.ipf: together " + together +
                         " bytes, and a merge may need 20 times its two documents' size in memory; it may use "
                         "268435456 bytes here, so the two may hold 13421772 bytes together\n");
    EXPECT_EQ(list_files(dir.path()), before);
}

// A sparse file of 20 GB is refused before a byte of it is read, whatever the machine.
TEST(Limits, SparseFileLargerThanMemory)
{
    ScratchDir dir;
    translated_old_and_new(dir);
    ASSERT_EQ(::truncate((dir / "new.ipf").c_str(), 20'000'000'000), 0);
    RunResult r = run_merge(dir.path(), {"old.ipf", "new.ipf", "i"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string start = "detag-merge: cannot merge old.ipf and new.ipf: together " +
                              std::to_string(20'000'000'000 + old_ipf.size()) + " bytes, and a merge may need 20 times";
    EXPECT_EQ(r.err.substr(0, start.size()), start) << r.err;
    EXPECT_NE(::access((dir / "new.ttt").c_str(), F_OK), 0) << "nothing written";
}

// The report cannot be written: the new pair is in place all the same, and the exit status
// and the message say that only the report was lost. A listing of a few lines is sent at the
// end, one of thousands (new runs added) in blocks while it is made.
TEST(Limits, ReportToAFullDisk)
{
    for (const int added : {0, 20000}) {
        SCOPED_TRACE(added);
        ScratchDir dir;
        translated_old_and_new(dir);
        std::string added_runs;
        for (int i = 0; i < added; ++i) added_runs += ":p.Added " + std::to_string(i) + ".\n";
        dir.write("new.ipf", replace_first(new_ipf, ":euserdoc.", added_runs + ":euserdoc."));
        RunOptions options{dir.path(), {"old.ipf", "new.ipf", "i"}};
        options.in_child = [] { ::dup2(::open("/dev/full", O_WRONLY), 1); };
        RunResult r = run_program(merge_program, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "detag-merge: the new pair was written, but its report could not be: No space left on device\n");
        run_detag(dir.path(), {"new.ipf", "u"});
        EXPECT_EQ(dir.read("new.dtg"), ":userdoc.\n:p.Hallo.\n:p.See you.\n" + added_runs + ":euserdoc.\n");
    }
}

// A 0x01 byte in the new version's text, and a tag that holds a CR: the pair reads back,
// but not as the document was.
TEST(Warnings, NewVersionDoesNotRebuildExactly)
{
    ScratchDir dir;
    translated_old_and_new(dir);
    dir.write("new.ipf", replace_first(new_ipf, "See you.\n", "See\x01you.\n:p\r\n.Bye.\n"));
    RunResult r = run_merge(dir.path(), {"old.ipf", "new.ipf", "i"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "detag-merge: warning: new.ttt will not rebuild new.ipf exactly where it is not translated: " +
                         not_exact);
}

// The translator ended a run with a CR; in the new version a tag holds a CR, so the pair is
// read with the CRs before a marker belonging to the piece.
TEST(Warnings, CarriedRunEndsWithCrBeforeAPiece)
{
    ScratchDir dir;
    dir.write("old.htm", "<p>Hi</p>\n<b>x</b>\n");
    run_detag(dir.path(), {"old.htm", "h"});
    dir.write("old.ttt", replace_first(dir.read("old.ttt"), "Hi", "Hallo\r"));
    dir.write("new.htm", "<p>Hi</p>\n<b>x</b>\n<a\r\nhref=y>z</a>\n");
    RunResult r = run_merge(dir.path(), {"old.htm", "new.htm", "h"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "detag-merge: warning: new.ttt and new.ccc will not rebuild as merged: a carried run ends "
                     "with a CR right before a piece of markup, which the rebuild takes into the piece\n");
}

} // namespace

namespace {

// Sanitizers reserve far more address space than the limit below allows.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DETAG_UNDER_ADDRESS_SANITIZER 1
#endif
#endif

// A version too large for the memory there is: a clear error, exit status 1, nothing
// written, where the run used to abort.
TEST(Memory, VersionLargerThanTheMemoryThereIs)
{
#ifdef DETAG_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit and a sanitizer do not go together";
#endif
    ScratchDir dir;
    translated_old_and_new(dir);
    ASSERT_EQ(::truncate((dir / "new.ipf").c_str(), 20LL << 30), 0); // sparse: no disk taken
    testing_support::RunOptions options{dir.path(), {"old.ipf", "new.ipf", "i"}};
    options.in_child = [] {
        const struct rlimit limit{4'000'000'000, 4'000'000'000};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    RunResult r = testing_support::run_program(merge_program, options);
    ASSERT_EQ(::truncate((dir / "new.ipf").c_str(), 0), 0);
    EXPECT_EQ(r.status, 1);
    // Refused before it is read, with the limit in the message.
    EXPECT_TRUE(r.err.starts_with("detag-merge: cannot merge old.ipf and new.ipf: together 21474836")) << r.err;
    EXPECT_NE(r.err.find("it may use 4000000000 bytes here"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "new.ttt"));
}

// The densest markup there is, an element for every byte (empty runs between pieces of two
// bytes), in versions of 3 MiB: the merge stays within the address space whose twentieth
// the refusal above lets the two documents take, where it used to run out of it.
TEST(Memory, DensestDocumentsFitTheMemoryTheyAreAcceptedIn)
{
#ifdef DETAG_UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit and a sanitizer do not go together";
#endif
    constexpr std::size_t pieces = 786432; // on either side of the one run with words
    auto tags = [](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += "<>";
        return s;
    };
    const std::string old_htm = tags(pieces) + "Hello" + tags(pieces);
    const std::string new_htm = tags(pieces) + "Hello" + tags(pieces / 2) + "x" + tags(pieces / 2);
    ScratchDir dir;
    dir.write("old.htm", old_htm);
    dir.write("new.htm", new_htm);
    run_detag(dir.path(), {"old.htm", "h"});
    dir.write("old.ttt", replace_first(dir.read("old.ttt"), "Hello", "Hallo"));
    testing_support::RunOptions options{dir.path(), {"old.htm", "new.htm", "h"}};
    const rlim_t limit = 20 * (old_htm.size() + new_htm.size()); // the refusal's factor
    options.in_child = [limit] {
        const struct rlimit as{limit, limit};
        ::setrlimit(RLIMIT_AS, &as);
    };
    RunResult r = testing_support::run_program(merge_program, options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string markers(pieces, '\x01'), half(pieces / 2, '\x01');
    EXPECT_TRUE(dir.read("new.ttt") == markers + "Hallo" + half + "x" + half);
    std::string code;
    for (std::size_t i = 0; i < 2 * pieces; ++i) code += "<>\r";
    EXPECT_TRUE(dir.read("new.ccc") == code);
}

// An old pair whose bytes differ from the new one's is kept as a numbered backup by the
// next run that replaces it, the converter's or the merge's, whatever the files' times say.
TEST(Backups, MergedPairIsKeptBeforeItIsReplaced)
{
    ScratchDir dir;
    translated_old_and_new(dir);
    run_detag(dir.path(), {"new.ipf", "i"});
    const std::string untranslated = dir.read("new.ttt");
    RunResult first = run_merge(dir.path(), {"old.ipf", "new.ipf", "i"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, "detag-merge: warning: kept new.ttt as new.ttt.~1~\n"
                         "detag-merge: warning: kept new.ccc as new.ccc.~1~\n");
    EXPECT_EQ(dir.read("new.ttt.~1~"), untranslated);
    const std::string merged_text = dir.read("new.ttt"), merged_code = dir.read("new.ccc");

    // Merged again over the very same bytes: nothing new to keep.
    RunResult again = run_merge(dir.path(), {"old.ipf", "new.ipf", "i"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.err, "");

    dir.write("new.ttt", replace_first(merged_text, "See you.", "Bis bald."));
    RunResult second = run_merge(dir.path(), {"old.ipf", "new.ipf", "i"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err, "detag-merge: warning: kept new.ttt as new.ttt.~2~\n"
                          "detag-merge: warning: kept new.ccc as new.ccc.~2~\n");
    EXPECT_EQ(dir.read("new.ttt.~2~"), replace_first(merged_text, "See you.", "Bis bald."));
    EXPECT_EQ(dir.read("new.ccc.~2~"), merged_code);
    EXPECT_EQ(dir.read("new.ttt"), merged_text);

    // The merged pair, with both files given one time (as a copy or a clone does), is
    // still kept by a separation: its bytes decide.
    const struct timespec one_time[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "new.ttt").c_str(), one_time, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "new.ccc").c_str(), one_time, 0), 0);
    run_detag(dir.path(), {"new.ipf", "i"});
    EXPECT_EQ(dir.read("new.ttt.~3~"), merged_text);
    EXPECT_EQ(dir.read("new.ccc.~3~"), merged_code);
}

// The merged pair is never more open than the translation it carries: a private
// translation gives a private pair, whatever the versions' bits.
TEST(Backups, NewPairIsNoMoreOpenThanTheTranslation)
{
    ScratchDir dir;
    translated_old_and_new(dir);
    ASSERT_EQ(::chmod((dir / "old.ipf").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((dir / "new.ipf").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((dir / "old.ttt").c_str(), 0600), 0);
    dir.write("new.ttt", "an old public pair");
    dir.write("new.ccc", "an old public pair");
    ASSERT_EQ(::chmod((dir / "new.ttt").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((dir / "new.ccc").c_str(), 0644), 0);
    RunResult r = run_merge(dir.path(), {"old.ipf", "new.ipf", "i"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* output : {"new.ttt", "new.ccc"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / output).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << output;
    }
}

struct EdgeDocument {
    std::string name, old_version;
    std::vector<Edit> translation;
    std::string new_version, expected;
};

class EdgeDocuments : public ::testing::TestWithParam<EdgeDocument> {};

TEST_P(EdgeDocuments, CarryTheTranslation)
{
    const EdgeDocument& c = GetParam();
    ScratchDir dir;
    dir.write("old.htm", c.old_version);
    run_detag(dir.path(), {"old.htm", "h"});
    dir.write("old.ttt", apply_edits(dir.read("old.ttt"), c.translation));
    dir.write("new.htm", c.new_version);
    RunResult r = run_merge(dir.path(), {"old.htm", "new.htm", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    run_detag(dir.path(), {"new.htm", "u"});
    EXPECT_EQ(visible(dir.read("new.dtg")), visible(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    BorderlineDocuments, EdgeDocuments,
    ::testing::Values(
        // The last tag is cut off by the end of the document, after a line end inside it.
        EdgeDocument{"ends_inside_a_tag", "<p>Hi</p>\r\n<a\r\nhref", {{"Hi", "Hallo"}},
                     "<p>Hi</p>\r\n<p>Bye</p>\r\n<a\r\nhref", "<p>Hallo</p>\r\n<p>Bye</p>\r\n<a\r\nhref"},
        EdgeDocument{"ends_inside_a_tag_without_line_end", "<p>Hi</p>\n<b", {{"Hi", "Hallo"}},
                     "<p>Hi</p>\n<p>Bye</p>\n<b", "<p>Hallo</p>\n<p>Bye</p>\n<b"},
        EdgeDocument{"old_version_empty", "", {}, "<p>Hi</p>", "<p>Hi</p>"},
        EdgeDocument{"new_version_empty", "<p>Hi</p>", {{"Hi", "Hallo"}}, "", ""},
        EdgeDocument{"no_markup", "Hi\n", {{"Hi", "Hallo"}}, "Hi\n", "Hallo\n"}),
    [](const ::testing::TestParamInfo<EdgeDocument>& param) { return param.param.name; });

} // namespace
