#include "run_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

void make_pipe(int fds[2])
{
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
            long long offset = arg.size() > 3 ? std::stoll(arg.substr(3, arg.size() - 4)) : 0;
            args.push_back(std::to_string(chan[1] + offset));
            uses_channel = true;
        } else {
            args.push_back(arg);
        }
    }
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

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
        if (uses_channel) ::fcntl(chan[1], F_SETFD, 0);
        if (options.file_size_limit != RLIM_INFINITY) {
            struct rlimit limit {options.file_size_limit, options.file_size_limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (!options.dir.empty() && ::chdir(options.dir.c_str()) != 0) ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ::close(chan[1]);

    RunResult result;
    struct Source {
        int fd;
        std::string* into;
    } sources[] = {{out[0], &result.out}, {err[0], &result.err}, {chan[0], &result.channel}};
    auto start = std::chrono::steady_clock::now();
    bool killed = false;
    int open_count = chan[0] < 0 ? 2 : 3;
    while (open_count > 0) {
        pollfd fds[3];
        for (int i = 0; i < 3; ++i) fds[i] = {sources[i].fd, POLLIN, 0};
        int timeout = options.kill_after_seconds > 0 && !killed ? 10 : 1000;
        int ready = ::poll(fds, 3, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (options.kill_after_seconds > 0 && !killed) {
            std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (elapsed.count() >= options.kill_after_seconds) {
                ::kill(pid, options.kill_signal);
                killed = true;
            }
        }
        for (int i = 0; i < 3; ++i) {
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
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string make_temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/detag-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void remove_tree(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        if (DIR* dir = ::opendir(path.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") remove_tree(path + "/" + name);
            }
            ::closedir(dir);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

void write_file(const std::string& path, const std::string& bytes)
{
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::map<std::string, std::string> list_files(const std::string& dir)
{
    std::map<std::string, std::string> files;
    DIR* handle = ::opendir(dir.c_str());
    if (!handle) return files;
    while (dirent* entry = ::readdir(handle)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = dir + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            ssize_t n = ::readlink(path.c_str(), target, sizeof target);
            files["link:" + name] = std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0);
        } else if (S_ISDIR(st.st_mode)) {
            for (auto& [sub, bytes] : list_files(path)) files[name + "/" + sub] = bytes;
        } else if (S_ISREG(st.st_mode)) {
            files[name] = read_file(path);
        } else {
            files["special:" + name] = "";
        }
    }
    ::closedir(handle);
    return files;
}

std::string normalize_seconds(std::string text)
{
    static const std::regex summary(" bytes in 1 seconds");
    return std::regex_replace(text, summary, " bytes in 0 seconds");
}

std::string visible(const std::string& bytes)
{
    std::string shown;
    for (unsigned char c : bytes) {
        switch (c) {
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
