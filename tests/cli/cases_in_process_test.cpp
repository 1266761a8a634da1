// Runs every case file of cases/ inside this process, through the converter's entry point,
// at each vector level this machine has, with one thread and with several (set through the
// engine settings; the several-thread runs cut even these small files into many chunks).
// Every path of the engines must give the bytes that the case expects. CASE_BUILD names
// the build whose engine is linked in. DETAG_TEST_ONE_THREAD, when set, leaves out the runs
// with several threads (an emulator that cannot start threads, tools/arm64_cases.sh).
#include "case_check.h"
#include "case_file.h"
#include "converter.h"
#include "detag/engine.h"
#include "scratch_files.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace testing_support;

namespace {

// The channel's descriptor here: far above the test framework's own, so that the handles
// that cases name as not open stay closed.
constexpr int channel_fd = 700;

std::string take_bytes(int fd)
{
    std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE() << "pread";
    ::close(fd);
    return bytes;
}

// Runs the converter in `dir` with standard output, standard error and the channel in
// memory files, standard input on /dev/null.
RunResult run_in_process(const std::string& dir, const std::vector<std::string>& case_args)
{
    std::vector<std::string> args{CASE_BUILD};
    for (const std::string& arg : case_args) {
        if (arg.starts_with("{g") && arg.ends_with("}")) {
            const long long offset = arg.size() > 3 ? std::stoll(arg.substr(3, arg.size() - 4)) : 0;
            args.push_back(std::to_string(channel_fd + offset));
        } else {
            args.push_back(arg);
        }
    }
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());

    const int out = ::memfd_create("out", MFD_CLOEXEC), err = ::memfd_create("err", MFD_CLOEXEC);
    const int channel = ::memfd_create("channel", MFD_CLOEXEC);
    const int devnull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::fflush(nullptr);
    int saved[3];
    for (int fd = 0; fd < 3; ++fd) saved[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 800);
    ::dup2(devnull, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::dup2(channel, channel_fd);
    const int cwd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    RunResult result;
    if (::chdir(dir.c_str()) == 0) result.status = detag::run_converter(static_cast<int>(argv.size()), argv.data());

    if (::fchdir(cwd) != 0) ADD_FAILURE() << "cannot return to the working directory";
    ::close(cwd);
    ::close(channel_fd);
    for (int fd = 0; fd < 3; ++fd) {
        ::dup2(saved[fd], fd);
        ::close(saved[fd]);
    }
    ::close(devnull);
    result.out = take_bytes(out);
    result.err = take_bytes(err);
    result.channel = take_bytes(channel);
    return result;
}

class InProcessCase : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override { detag::engine_settings() = detag::machine_engine_settings(); }
};

TEST_P(InProcessCase, SameBytesOnEveryPath)
{
    const CliCase c = read_case(std::string(CLI_CASES_DIR) + "/" + GetParam(), CASE_BUILD);
    if (!c.only.empty() && c.only != CASE_BUILD) GTEST_SKIP() << "case for " << c.only << " only";
    const bool one_thread = std::getenv("DETAG_TEST_ONE_THREAD") != nullptr;
    for (detag::VectorLevel level : detag::machine_vector_levels()) {
        for (unsigned threads : {1u, 3u}) {
            if (threads > 1 && one_thread) continue;
            SCOPED_TRACE(std::string(detag::vector_level_name(level)) + ", " + std::to_string(threads) + " threads");
            detag::EngineSettings& settings = detag::engine_settings();
            settings = detag::machine_engine_settings();
            settings.vector_level = level;
            settings.threads = threads;
            settings.chunk_size = 5;
            settings.parallel_from = 1;

            const std::string dir = make_temp_dir();
            prepare_case(c, dir);
            expect_case_result(c, run_in_process(dir, c.args), dir);
            remove_tree(dir);
        }
    }
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param.substr(0, info.param.size() - 5);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, InProcessCase, ::testing::ValuesIn(list_cases(CLI_CASES_DIR)), case_name);

} // namespace
