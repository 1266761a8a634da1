#include "converter_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

std::vector<std::string> option_words(const std::string& options)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : options + ' ') {
        if (c != ' ' && c != '\t') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    return words;
}

namespace {

std::vector<std::string> command_line(const RunRequest& request, int channel_write_fd)
{
    std::vector<std::string> args{request.program_path, request.source_path};
    for (auto& word : option_words(request.options)) args.push_back(std::move(word));
    args.push_back("g");
    args.push_back(std::to_string(channel_write_fd));
    return args;
}

// Spawns without a shell. Only the channel's write end is inherited: it is re-opened without
// close-on-exec in the child alone. Signals start at their defaults, unblocked.
int spawn(const std::vector<std::string>& args, int channel_write_fd, pid_t& pid)
{
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel_write_fd, channel_write_fd);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    int err = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return err;
}

} // namespace

StartError start_converter(const RunRequest& request, ConverterProcess& process)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return StartError::pipe;
    pid_t pid = -1;
    int err = spawn(command_line(request, ends[1]), ends[1], pid);
    // Once the child holds the write end, its exit is the end of the data.
    ::close(ends[1]);
    if (err != 0) {
        ::close(ends[0]);
        return StartError::spawn;
    }
    process.pid = pid;
    process.channel_fd = ends[0];
    return StartError::none;
}
