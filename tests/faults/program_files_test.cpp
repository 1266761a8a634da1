// The files every program on the engine reads and writes, the same rules for all four:
// detag and detagd, detag-po and detag-merge, each run end to end in a scratch folder.
// Only a regular file is replaced; an output is never more open than what it holds; an
// old file of other bytes is kept; a run that runs out of memory writes nothing.
#include "fault_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace testing_support;

namespace {

const std::string po_program = DETAG_PO_BIN;
const std::string merge_program = DETAG_MERGE_BIN;

const std::string page = "<html><body>\n<p>Hello <b>world</b>.</p>\n<p>Second paragraph.</p>\n</body></html>\n";
const std::string new_page = "<html><body>\n<p>Hello <b>world</b>.</p>\n<p>A new paragraph.</p>\n</body></html>\n";

void must_run(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args)
{
    const RunResult r = run_program(program, {dir.path(), args});
    ASSERT_EQ(r.status, 0) << program << ": " << r.out << r.err;
}

// `text` with `from` replaced by `to`; a fixture that lacks `from` is a mistake in the test.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "fixture: " << visible(from) << " not found";
        return text;
    }
    return text.replace(at, from.size(), to);
}

// page.htm's template with the Language de and one entry translated, as de.po.
void write_translation(const ScratchDir& dir)
{
    dir.write("page.htm", page);
    const RunResult r = run_program(po_program, {dir.path(), {"extract", "-o", "-", "page.htm", "h"}});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string po = replaced(r.out, "\"Language: \\n\"", "\"Language: de\\n\"");
    po = replaced(po, "msgid \"Second paragraph.\"\nmsgstr \"\"", "msgid \"Second paragraph.\"\nmsgstr \"Zweiter Absatz.\"");
    dir.write("de.po", po);
}

// OLD (old.htm) translated as its pair, and NEW (new.htm).
void write_merge_inputs(const ScratchDir& dir)
{
    dir.write("old.htm", page);
    dir.write("new.htm", new_page);
    must_run(dir, converter_path("detag"), {"old.htm", "h"});
    dir.write("old.ttt", replaced(dir.read("old.ttt"), "Hello", "Hallo"));
}

// A run of one of the programs, and the output it writes that the test puts something at.
struct ProgramCase {
    const char* name;
    std::string program;
    std::function<void(const ScratchDir&)> prepare;
    std::vector<std::string> args;
    std::string output;
};

void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.name; }

const ProgramCase program_cases[] = {
    {"detag_pair", converter_path("detag"), [](const ScratchDir& d) { d.write("page.htm", page); },
     {"page.htm", "h"}, "page.ccc"},
    {"detag_plain_text", converter_path("detag"), [](const ScratchDir& d) { d.write("page.htm", page); },
     {"page.htm", "H"}, "page.txt"},
    {"detag_rebuild", converter_path("detag"),
     [](const ScratchDir& d) {
         d.write("page.htm", page);
         must_run(d, converter_path("detag"), {"page.htm", "h"});
     },
     {"page.htm", "u"}, "page.dtg"},
    {"detagd_pair", converter_path("detagd"), [](const ScratchDir& d) { d.write("page.htm", page); },
     {"page.htm", "h"}, "page.ttt"},
    {"po_extract", po_program, [](const ScratchDir& d) { d.write("page.htm", page); }, {"extract", "page.htm", "h"},
     "page.pot"},
    {"po_extract_to_a_name", po_program, [](const ScratchDir& d) { d.write("page.htm", page); },
     {"extract", "-o", "null", "page.htm", "h"}, "null"},
    {"po_build", po_program, write_translation, {"build", "page.htm", "de.po", "h"}, "page.de.htm"},
    {"po_build_to_a_name", po_program, write_translation, {"build", "-o", "null", "page.htm", "de.po", "h"}, "null"},
    {"merge_text_file", merge_program, write_merge_inputs, {"old.htm", "new.htm", "h"}, "new.ttt"},
    {"merge_code_file", merge_program, write_merge_inputs, {"old.htm", "new.htm", "h"}, "new.ccc"},
};

// What stands at the output name: made by `make`, named `kind` in the refusal.
struct Standing {
    const char* name;
    std::function<bool(const std::string& path)> make; // false: cannot be made here
    std::string kind;
};

void PrintTo(const Standing& s, std::ostream* os) { *os << s.name; }

bool make_socket(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
    path.copy(address.sun_path, path.size());
    const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return made;
}

const Standing standings[] = {
    // The system's null device, made again in the scratch folder: only root may.
    {"character_device", [](const std::string& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
     "a character device"},
    {"fifo", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, "a FIFO"},
    {"socket", make_socket, "a socket"},
    {"link_to_a_device", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()) == 0; },
     "a symbolic link to a character device"},
    // The program's own standard output, a pipe here.
    {"link_to_standard_output", [](const std::string& p) { return ::symlink("/proc/self/fd/1", p.c_str()) == 0; },
     "a symbolic link to a FIFO"},
    {"link_to_a_directory", [](const std::string& p) { return ::symlink(".", p.c_str()) == 0; },
     "a symbolic link to a directory"},
};

// What stands at `path`, for a comparison: its type, the device it is, where it links.
std::string identity(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return "nothing";
    std::string id = std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_rdev);
    if (S_ISLNK(st.st_mode)) {
        char target[256] = {};
        id += " -> " + std::string(target, static_cast<std::size_t>(std::max<ssize_t>(0, ::readlink(path.c_str(), target, sizeof target))));
    }
    return id;
}

class NotARegularFile : public ::testing::TestWithParam<std::tuple<ProgramCase, Standing>> {};

// A device, a FIFO, a socket or a symbolic link to anything but a regular file at an output
// name is refused before anything is written, with a message that names it and what it
// is; it stands as it was, and so does every other file.
TEST_P(NotARegularFile, AtAnOutputNameIsRefusedAndLeftAsItIs)
{
    const auto& [program, standing] = GetParam();
    if (std::string(standing.name) == "character_device" && ::geteuid() != 0)
        GTEST_SKIP() << "only root may make a device (mknod)";
    ScratchDir dir;
    program.prepare(dir);
    const std::string output = dir / program.output;
    ::unlink(output.c_str());
    ASSERT_TRUE(standing.make(output)) << standing.name;
    const std::string before_identity = identity(output);
    const Files before = list_files(dir.path());

    const RunResult r = run_program(program.program, {dir.path(), program.args});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(program.output + " cannot be replaced: it is " + standing.kind +
                         ", and only a regular file is replaced"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(identity(output), before_identity);
    EXPECT_EQ(list_files(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(ProgramsAndSpecialFiles, NotARegularFile,
                         ::testing::Combine(::testing::ValuesIn(program_cases), ::testing::ValuesIn(standings)),
                         [](const auto& param_info) {
                             return std::string(std::get<0>(param_info.param).name) + "_" +
                                    std::get<1>(param_info.param).name;
                         });

// A symbolic link to a regular file at an output name is replaced itself: its target, which
// the run does not write, is left as it is.
TEST(LinkAtAnOutputName, ToARegularFileIsReplacedAndItsTargetKept)
{
    for (const ProgramCase& program : program_cases) {
        SCOPED_TRACE(program.name);
        ScratchDir dir;
        program.prepare(dir);
        dir.write("elsewhere", "not the run's");
        const std::string output = dir / program.output;
        ::unlink(output.c_str());
        ASSERT_EQ(::symlink("elsewhere", output.c_str()), 0);
        const RunResult r = run_program(program.program, {dir.path(), program.args});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(dir.read("elsewhere"), "not the run's");
        struct stat st {};
        EXPECT_TRUE(::lstat(output.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    }
}

mode_t mode_of(const std::string& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// An output is never more open than any file whose bytes it holds: a private input (0600)
// among open ones (0644, the umask 022) gives a private output.
struct PrivateInput {
    const char* name;
    std::string program;
    std::function<void(const ScratchDir&)> prepare;
    std::string private_input;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
};

void PrintTo(const PrivateInput& p, std::ostream* os) { *os << p.name; }

const PrivateInput private_inputs[] = {
    {"detag_source", converter_path("detag"), [](const ScratchDir& d) { d.write("page.htm", page); }, "page.htm",
     {"page.htm", "h"}, {"page.ttt", "page.ccc"}},
    {"po_extract_second_document", po_program,
     [](const ScratchDir& d) {
         d.write("pub.htm", page);
         d.write("secret.htm", new_page);
     },
     "secret.htm", {"extract", "pub.htm", "secret.htm", "h"}, {"pub.pot"}},
    {"po_build_document", po_program, write_translation, "page.htm", {"build", "page.htm", "de.po", "h"},
     {"page.de.htm"}},
    {"po_build_translation", po_program, write_translation, "de.po", {"build", "page.htm", "de.po", "h"},
     {"page.de.htm"}},
    {"merge_new_version", merge_program, write_merge_inputs, "new.htm", {"old.htm", "new.htm", "h"},
     {"new.ttt", "new.ccc"}},
    {"merge_old_version", merge_program, write_merge_inputs, "old.htm", {"old.htm", "new.htm", "h"},
     {"new.ttt", "new.ccc"}},
    {"merge_translation", merge_program, write_merge_inputs, "old.ttt", {"old.htm", "new.htm", "h"},
     {"new.ttt", "new.ccc"}},
};

class Permissions : public ::testing::TestWithParam<PrivateInput> {};

TEST_P(Permissions, OutputIsNoMoreOpenThanAPrivateInput)
{
    const PrivateInput& row = GetParam();
    ScratchDir dir;
    row.prepare(dir);
    ASSERT_EQ(::chmod((dir / row.private_input).c_str(), 0600), 0);
    const RunResult r = run_program(row.program, {dir.path(), row.args});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& output : row.outputs) EXPECT_EQ(mode_of(dir / output), 0600u) << output;
}

INSTANTIATE_TEST_SUITE_P(PrivateInputs, Permissions, ::testing::ValuesIn(private_inputs),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// extract over a PO file that holds translations (-o de.po by mistake) keeps it as a
// numbered backup, as build keeps the page it replaces; a template extracted again with
// the same bytes keeps nothing.
TEST(ExtractOverATranslation, KeepsTheTranslationAsABackup)
{
    ScratchDir dir;
    write_translation(dir);
    const std::string translated = dir.read("de.po");
    RunResult r = run_program(po_program, {dir.path(), {"extract", "-o", "de.po", "page.htm", "h"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "detag-po: warning: kept de.po as de.po.~1~\n");
    EXPECT_EQ(dir.read("de.po.~1~"), translated);
    const std::string extracted = dir.read("de.po");
    EXPECT_EQ(extracted.find("Zweiter Absatz."), std::string::npos);

    r = run_program(po_program, {dir.path(), {"extract", "-o", "de.po", "page.htm", "h"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_files(dir.path()),
              (Files{{"page.htm", page}, {"de.po", extracted}, {"de.po.~1~", translated}}));
}

// A name of the new pair that is a hard link of the translation is a name of its own: the
// merge replaces that name, keeping the old file there as a backup, and the translation
// keeps its bytes under its own name.
TEST(MergeOverAHardLink, ReplacesTheLinkAndKeepsTheTranslation)
{
    ScratchDir dir;
    write_merge_inputs(dir);
    const std::string translation = dir.read("old.ttt");
    ASSERT_EQ(::link((dir / "old.ttt").c_str(), (dir / "new.ttt").c_str()), 0);
    const RunResult r = run_program(merge_program, {dir.path(), {"old.htm", "new.htm", "h"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("old.ttt"), translation);
    EXPECT_EQ(dir.read("new.ttt.~1~"), translation);
    EXPECT_NE(dir.read("new.ttt").find("Hallo"), std::string::npos);
    EXPECT_NE(dir.read("new.ttt").find("A new paragraph."), std::string::npos);
}

// An empty output name is a usage error, not a file that cannot be made.
TEST(EmptyOutputName, IsAUsageError)
{
    ScratchDir dir;
    write_translation(dir);
    const Files before = list_files(dir.path());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"extract", "-o", "", "page.htm", "h"}, {"build", "-o", "", "page.htm", "de.po", "h"},
          {"extract", "--output=", "page.htm", "h"}}) {
        const RunResult r = run_program(po_program, {dir.path(), args});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_EQ(r.err, "detag-po: -o takes a file name (- for standard output), not an empty one\n"
                         "Try 'detag-po --help' for more information.\n");
    }
    const RunResult r = run_program(merge_program, {dir.path(), {"--pair", "", "page.htm", "new.htm", "h"}});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(list_files(dir.path()), before);
}

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

// A page too large for the memory the run may have (an address-space limit, ulimit -v): a
// clear error, exit status 1 and nothing written, where the run used to abort. The limit is
// well under what extract and build of this page take (about 70 and 100 MB of address space;
// 140 and 220 MB before extract let each segment go as it is read and build kept only those
// it translates), though over the page itself.
TEST(OutOfMemory, LargePageEndsWithAnErrorAndNothingWritten)
{
#ifdef UNDER_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit and a sanitizer do not go together";
#endif
    std::string large = "<html><body>\n";
    for (int i = 0; large.size() < 18'000'000; ++i)
        large += "<p>Paragraph " + std::to_string(i) + " with <b>some</b> words and <a href=\"x.html\">a link</a>.</p>\n";
    large += "</body></html>\n";
    ScratchDir dir;
    dir.write("big.html", large);
    must_run(dir, po_program, {"extract", "-o", "big.po", "big.html", "h"});
    dir.write("big.po", replaced(dir.read("big.po"), "\"Language: \\n\"", "\"Language: de\\n\""));
    const Files before = list_files(dir.path());
    for (const std::vector<std::string>& args : {std::vector<std::string>{"extract", "big.html", "h"},
                                                 {"build", "big.html", "big.po", "h"}}) {
        SCOPED_TRACE(args.front());
        RunOptions options{dir.path(), args};
        options.in_child = [] {
            const struct rlimit limit{50u << 20, 50u << 20};
            ::setrlimit(RLIMIT_AS, &limit);
        };
        const RunResult r = run_program(po_program, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "detag-po: out of memory: nothing was written\n");
        EXPECT_TRUE(list_files(dir.path()) == before);
    }
}

// A pair whose text file is new, and whose code file's name is taken during the run by
// what cannot be replaced: the new text file is removed again, no half pair is left.
TEST(CommitOfAPair, NewFirstFileIsRemovedWhenTheSecondCannotBePlaced)
{
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> takers = {
        {"directory", [](const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    };
    for (const auto& taker : takers) {
        const std::string what = taker.first;
        const auto& make = taker.second;
        SCOPED_TRACE(what);
        ScratchDir dir;
        dir.write("doc.htm", big_document());
        const std::string code = dir / "doc.ccc";
        const StalledRun r = run_stalled(converter_path("detag"), dir.path(), {"doc.htm", "h", "g", "1"},
                                         channel_until_stall("h", false),
                                         [&make, &code](pid_t) { make(code); });
        EXPECT_EQ(r.status, 1) << visible(r.out.substr(r.out.size() > 200 ? r.out.size() - 200 : 0));
        // By name alone: a half pair would be 16 MB to show. An empty directory lists
        // nothing; the FIFO is all that is left beside the document.
        std::vector<std::string> left;
        for (const auto& [name, bytes] : list_files(dir.path()))
            if (name != "doc.htm") left.push_back(name);
        EXPECT_EQ(left, what == "fifo" ? std::vector<std::string>{"special:doc.ccc"} : std::vector<std::string>{});
        struct stat st {};
        EXPECT_TRUE(::lstat(code.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode)));
    }
}

// Names beside a pair that look like backups but are none never stop a run, nor count: the
// first backup is numbered 1.
TEST(BackupNumbers, StrayNamesBesideAPairAreNoBackups)
{
    ScratchDir dir;
    dir.write("doc.htm", page);
    dir.write("doc.ttt", "edited text");
    dir.write("doc.ccc", "edited code\r");
    const std::vector<std::string> strays = {"doc.ttt.~~", "doc.ttt.~x~", "doc.ttt.~1x~", "doc.ttt.~-2~",
                                             "doc.ttt.~+3~", "doc.ccc.~ 4~", "doc.ccc.~1234567890~"};
    for (const std::string& stray : strays) dir.write(stray, "stray");
    const RunResult r = run_program(converter_path("detag"), {dir.path(), {"doc.htm", "h"}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(dir.read("doc.ttt.~1~"), "edited text");
    EXPECT_EQ(dir.read("doc.ccc.~1~"), "edited code\r");
    for (const std::string& stray : strays) EXPECT_EQ(dir.read(stray), "stray");
}

} // namespace
