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

// Where the child finds what it writes: descriptors 1 and 2, and the channel right above them.
constexpr int child_output_fd = 1;
constexpr int child_error_fd = 2;
constexpr int child_channel_fd = 3;

struct Pipe {
    int read = -1;
    int write = -1;

    void close_read()
    {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void close_write()
    {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// Both ends close-on-exec, and the write end above the child's descriptors 0 to 3, so that
// placing one of them there cannot overwrite another before it is placed.
bool open_pipe(Pipe& pipe)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    pipe.read = ends[0];
    pipe.write = ends[1];
    if (pipe.write <= child_channel_fd) {
        int moved = ::fcntl(pipe.write, F_DUPFD_CLOEXEC, child_channel_fd + 1);
        pipe.close_write();
        if (moved < 0) {
            pipe.close_read();
            return false;
        }
        pipe.write = moved;
    }
    return true;
}

std::vector<std::string> command_line(const RunRequest& request)
{
    std::vector<std::string> args{request.program_path, request.source_path};
    for (auto& word : option_words(request.options)) args.push_back(std::move(word));
    args.push_back("g");
    args.push_back(std::to_string(child_channel_fd));
    return args;
}

// Spawns without a shell. In the child the three write ends take their places (a dup2 clears
// close-on-exec there alone) and every descriptor above them is closed, whatever this process
// inherited. Signals start at their defaults, unblocked.
int spawn(const std::vector<std::string>& args, const Pipe& output, const Pipe& errors, const Pipe& channel,
          pid_t& pid)
{
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output.write, child_output_fd);
    posix_spawn_file_actions_adddup2(&actions, errors.write, child_error_fd);
    posix_spawn_file_actions_adddup2(&actions, channel.write, child_channel_fd);
#if DETAG_HAVE_ADDCLOSEFROM
    posix_spawn_file_actions_addclosefrom_np(&actions, child_channel_fd + 1);
#endif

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
    if (request.program_path.empty() || request.program_path.front() != '/') return StartError::spawn;
    Pipe pipes[3]; // output, errors, channel
    for (Pipe& pipe : pipes) {
        if (!open_pipe(pipe)) {
            for (Pipe& opened : pipes) {
                opened.close_read();
                opened.close_write();
            }
            return StartError::pipe;
        }
    }
    auto& [output, errors, channel] = pipes;
    pid_t pid = -1;
    int err = spawn(command_line(request), output, errors, channel, pid);
    // Once the child holds the write ends, its exit is the end of the data.
    for (Pipe& pipe : pipes) pipe.close_write();
    if (err != 0) {
        for (Pipe& pipe : pipes) pipe.close_read();
        return StartError::spawn;
    }
    process.pid = pid;
    process.output_fd = output.read;
    process.error_fd = errors.read;
    process.channel_fd = channel.read;
    return StartError::none;
}
