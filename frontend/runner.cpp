#include "runner.h"

#include "channel_parser.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr auto time_to_stop = std::chrono::seconds(2); // after SIGTERM, before SIGKILL

} // namespace

Runner::~Runner() { stop(); }

void Runner::start(const RunRequest& request)
{
    if (reader.joinable()) reader.join(); // the last run's reader, already done
    ConverterProcess process;
    switch (start_converter(request, process)) {
    case StartError::pipe:
        emit message(QStringLiteral("DETAG Error: Unable to open pipe to command line"));
        emit finished();
        return;
    case StartError::spawn:
        emit message(QStringLiteral("DETAG Error: Could not spawn command line."));
        emit finished();
        return;
    case StartError::none:
        break;
    }
    {
        std::lock_guard lock(child_mutex);
        child = process.pid;
    }
    reader = std::thread(reader_thread, this, process);
}

void Runner::stop()
{
    {
        std::unique_lock lock(child_mutex);
        // Until it is reaped, the child's id cannot name another process.
        if (child > 0) {
            ::kill(child, SIGTERM);
            if (!child_reaped.wait_for(lock, time_to_stop, [this] { return child <= 0; })) ::kill(child, SIGKILL);
        }
    }
    if (reader.joinable()) reader.join();
}

// Reads the three streams as their bytes come, each to its end (the child's exit), whether or
// not the channel's end marker came first.
void Runner::reader_thread(Runner* runner, ConverterProcess process)
{
    ChannelParser channel;
    OutputLines output_lines[2]; // standard output, standard error
    pollfd streams[3] = {{process.channel_fd, POLLIN, 0}, {process.output_fd, POLLIN, 0}, {process.error_fd, POLLIN, 0}};
    auto show = [runner](std::vector<std::string> lines) {
        for (const auto& line : lines) emit runner->message(QString::fromLocal8Bit(line));
    };
    char bytes[4096];
    for (int open_streams = 3; open_streams > 0;) {
        if (::poll(streams, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 3; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            ssize_t n = ::read(streams[i].fd, bytes, sizeof bytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(streams[i].fd);
                streams[i].fd = -1;
                --open_streams;
                if (i > 0) show(output_lines[i - 1].finish());
                continue;
            }
            const std::string_view read{bytes, static_cast<std::size_t>(n)};
            if (i > 0) {
                show(output_lines[i - 1].feed(read));
                continue;
            }
            for (auto& record : channel.feed(read)) {
                if (record.is_progress)
                    emit runner->progress(record.value);
                else
                    emit runner->message(QString::fromLocal8Bit(record.text));
            }
        }
    }
    for (const pollfd& stream : streams)
        if (stream.fd >= 0) ::close(stream.fd);
    runner->reap_child();
    if (!channel.ended()) emit runner->message(QStringLiteral("DETAG Error: Command line ended without a result"));
    emit runner->finished();
}

void Runner::reap_child()
{
    pid_t pid;
    {
        std::lock_guard lock(child_mutex);
        pid = child;
    }
    // Wait for the exit without reaping, so that stop() never signals a reused process id.
    siginfo_t info;
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(child_mutex);
        ::waitpid(pid, nullptr, 0);
        child = -1;
    }
    child_reaped.notify_all();
}
