/*
 * Forks and executes a program with pipes on its standard output, standard error and an extra
 * channel, and reads all three in one poll loop before waiting for the exit status. Reading them
 * together keeps the program from blocking on one full pipe while the parent waits on another. The
 * two text helpers then make the collected output comparable and readable.
 */
#include "run_program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

void make_pipe(int fds[2])
{
    // The flag closes the pipe descriptors at execv, while the copies that dup2 puts on 1 and 2 do
    // not carry it and stay open.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

} // namespace

RunResult run_program(const std::string& program, const RunOptions& options)
{
    int out[2], err[2], chan[2];
    make_pipe(out);
    make_pipe(err);
    make_pipe(chan);
    bool uses_channel = false;
    std::vector<std::string> args{program};
    for (const std::string& arg : options.args) {
        if (arg.starts_with("{g") && arg.ends_with("}")) {
            // "{g}" has three characters and gives offset 0; for "{g+12}" the size is 6, so two
            // characters from index 3 give 12.
            long long offset = arg.size() > 3 ? std::stoll(arg.substr(3, arg.size() - 4)) : 0;
            args.push_back(std::to_string(chan[1] + offset));
            uses_channel = true;
        } else {
            args.push_back(arg);
        }
    }
    // The pointers lead into the strings of args, so they are taken only after the last push_back,
    // which could move the strings.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Closed before the fork, so that neither process holds a read end and a write to the channel
    // fails as it does with no reader. The -1 makes the loop below skip this source.
    if (options.channel_reader_gone) {
        ::close(chan[0]);
        chan[0] = -1;
    }
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        // Clears the close-on-exec flag, so that the number passed in the arguments is still open
        // in the program.
        if (uses_channel) ::fcntl(chan[1], F_SETFD, 0);
        ::umask(022); // new files get the same permission bits on every machine
        if (options.file_size_limit != RLIM_INFINITY) {
            struct rlimit limit {options.file_size_limit, options.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // Status 126 marks a failed chdir and 127 a failed execv. _exit keeps the child from
        // flushing stdio buffers copied from the parent.
        if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) ::_exit(126);
        if (options.in_child) options.in_child();
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(chan[1]);

    // The parent's write ends had to be closed first: while one is open, its pipe never reaches
    // end of file and the loop would not finish.
    RunResult result;
    struct Source {
        int fd;
        std::string* into;
    } sources[] = {{out[0], &result.out}, {err[0], &result.err}, {chan[0], &result.channel}};
    int open_count = chan[0] < 0 ? 2 : 3;
    while (open_count > 0) {
        pollfd fds[3];
        // poll ignores a negative descriptor, so finished sources can keep their place. The zeroed
        // revents also make the pass after an EINTR read nothing.
        for (int i = 0; i < 3; ++i) fds[i] = {sources[i].fd, POLLIN, 0};
        if (::poll(fds, 3, -1) < 0 && errno != EINTR) break;
        for (int i = 0; i < 3; ++i) {
            // The end of a pipe can be reported as POLLHUP without POLLIN, and the read that
            // returns 0 is what closes the source.
            if (sources[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buf[65536];
            ssize_t n = ::read(sources[i].fd, buf, sizeof buf);
            if (n > 0) {
                sources[i].into->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(sources[i].fd);
                sources[i].fd = -1;
                --open_count;
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by SIGKILL, signal 9, gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string normalize_seconds(std::string text)
{
    static const std::string before = " bytes in ", after = " seconds";
    for (std::size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
        const std::size_t digits = at + before.size();
        std::size_t end = digits;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        // Both a digit and the closing word are required, so "in 2x seconds" stays as it is. The
        // replacement lies after at, so the search can go on from at + 1.
        if (end > digits && text.compare(end, after.size(), after) == 0) text.replace(digits, end - digits, "0");
    }
    return text;
}

std::string visible(const std::string& bytes)
{
    std::string shown;
    // Unsigned, so that 0xE9 prints as \xE9; a negative char would be widened to eight hex digits.
    for (unsigned char c : bytes) {
        switch (c) {
        // The escape is followed by a real line break, which keeps the lines of the output apart.
        case '\n': shown += "\\n\n"; break;
        case '\r': shown += "\\r"; break;
        case '\a': shown += "\\a"; break;
        case '\b': shown += "\\b"; break;
        case '\\': shown += "\\\\"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                shown += hex;
            } else {
                shown += static_cast<char>(c);
            }
        }
    }
    return shown;
}

} // namespace testing_support
