#include "stalled_run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testing_support {

namespace {

// A pipe of one page: writes that fit are added to it, the first that does not waits.
constexpr int pipe_size = 4096;
// Room after `until`: less than the shortest console write, a progress update of 6 bytes;
// on the channel, less than two records (2 bytes at least each): one more may go in.
constexpr std::size_t room = 3;

int wait_status(pid_t pid, int options)
{
    int status = 0;
    pid_t done;
    while ((done = ::waitpid(pid, &status, options)) < 0 && errno == EINTR) {
    }
    if (done <= 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

pid_t spawn(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
            const std::function<void()>& in_child)
{
    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int devnull = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd <= 2; ++fd) ::dup2(devnull, fd);
        struct rlimit no_core {0, 0}; // a signal that dumps core leaves no file in the folder
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        if (in_child) in_child();
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    return pid;
}

StalledRun run_stalled(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                       const std::string& until, const std::function<void(pid_t)>& act, int ignored_signal,
                       const std::function<void()>& in_child)
{
    StalledRun run;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0 || ::fcntl(ends[1], F_SETPIPE_SZ, pipe_size) != pipe_size) {
        ADD_FAILURE() << "no pipe of one page";
        return run;
    }
    const std::string filler(pipe_size - until.size() - room, '~');
    if (::write(ends[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size())) {
        ADD_FAILURE() << "cannot fill the pipe";
        return run;
    }
    pid_t pid = spawn(program, dir, args, [&] {
        ::dup2(ends[1], 1);
        if (ignored_signal != 0) ::signal(ignored_signal, SIG_IGN);
        if (in_child) in_child();
    });
    ::close(ends[1]);

    // Wait until `until` is in the pipe: the run has come that far and can go no further.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool stalled = false;
    while (!stalled && std::chrono::steady_clock::now() < deadline) {
        int queued = 0;
        ::ioctl(ends[0], FIONREAD, &queued);
        stalled = queued >= static_cast<int>(filler.size() + until.size());
        if (!stalled && (run.status = wait_status(pid, WNOHANG)) >= 0) break;
        if (!stalled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (stalled) {
        act(pid);
    } else {
        ADD_FAILURE() << "the run ended before the stall";
        if (run.status < 0) ::kill(pid, SIGKILL);
    }

    char buf[65536];
    ssize_t n;
    while ((n = ::read(ends[0], buf, sizeof buf)) != 0) {
        if (n > 0) run.out.append(buf, static_cast<std::size_t>(n));
        else if (errno != EINTR) break;
    }
    ::close(ends[0]);
    if (run.status < 0) run.status = wait_status(pid, 0);
    EXPECT_TRUE(run.out.starts_with(filler + until)) << "the console began otherwise";
    if (run.out.starts_with(filler)) run.out.erase(0, filler.size());
    return run;
}

} // namespace testing_support
