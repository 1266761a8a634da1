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
    OutputLines output, errors;
    pollfd streams[3] = {{process.channel_fd, POLLIN, 0}, {process.output_fd, POLLIN, 0}, {process.error_fd, POLLIN, 0}};
    OutputLines* lines_of[3] = {nullptr, &output, &errors}; // the channel carries records instead
    auto show = [runner](const std::vector<std::string>& lines) {
        for (const auto& line : lines) emit runner->message(QString::fromLocal8Bit(line));
    };
    auto show_records = [runner](const std::vector<ChannelRecord>& records) {
        for (const auto& record : records) {
            if (record.is_progress)
                emit runner->progress(record.value);
            else
                emit runner->message(QString::fromLocal8Bit(record.text));
        }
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
            if (n <= 0) { // its end
                ::close(streams[i].fd);
                streams[i].fd = -1;
                --open_streams;
                if (lines_of[i]) show(lines_of[i]->finish());
                continue;
            }
            const std::string_view chunk{bytes, static_cast<std::size_t>(n)};
            if (lines_of[i])
                show(lines_of[i]->feed(chunk));
            else
                show_records(channel.feed(chunk));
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
