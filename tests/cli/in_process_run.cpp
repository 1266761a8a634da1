/*
 * Calls the converter as a function while the standard descriptors, the channel's descriptor and
 * the working directory are switched to the run's own, then puts the process back and collects the
 * captured bytes. All of these belong to the whole process, so runs must not overlap.
 */
#include "in_process_run.h"

#include "converter.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace testing_support {

namespace {

// The channel's descriptor here: far above the test framework's own, so that the handles
// that cases name as not open stay closed.
constexpr int channel_fd = 700;

// Finds the size by seeking to the end, then reads from offset 0 with pread, and closes the
// descriptor it was given.
std::string take_bytes(int fd)
{
    std::string bytes(static_cast<std::size_t>(::lseek(fd, 0, SEEK_END)), '\0');
    if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) ADD_FAILURE() << "pread";
    ::close(fd);
    return bytes;
}

} // namespace

RunResult run_in_process(const std::string& dir, const std::string& program, const std::vector<std::string>& case_args)
{
    std::vector<std::string> args{program};
    for (const std::string& arg : case_args) {
        if (arg.starts_with("{g") && arg.ends_with("}")) {
            // {g+3} has 5 characters, so 5 - 4 = 1 of them from index 3 is read, and the argument
            // becomes 700 + 3 = 703.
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
    // Text the tests have buffered must go out before descriptor 1 changes, or it could land in
    // the run's output.
    std::fflush(nullptr);
    int saved[3];
    // The copies are numbered from 800 up, so none can take the channel's number.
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

} // namespace testing_support
