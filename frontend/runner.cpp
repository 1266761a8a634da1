#include "runner.h"

#include "channel_parser.h"

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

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
    reader = std::thread(reader_thread, this, process.channel_fd);
}

void Runner::stop()
{
    {
        std::lock_guard lock(child_mutex);
        if (child > 0) ::kill(child, SIGTERM);
    }
    if (reader.joinable()) reader.join();
}

// Reads the channel until the end marker, or until the child's end closes the pipe.
void Runner::reader_thread(Runner* runner, int channel_fd)
{
    ChannelParser parser;
    char bytes[4096];
    while (!parser.ended()) {
        ssize_t n = ::read(channel_fd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (auto& record : parser.feed({bytes, static_cast<std::size_t>(n)})) {
            if (record.is_progress)
                emit runner->progress(record.value);
            else
                emit runner->message(QString::fromLocal8Bit(record.text));
        }
    }
    ::close(channel_fd);
    runner->reap_child();
    if (!parser.ended()) emit runner->message(QStringLiteral("DETAG Error: Command line ended without a result"));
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
    std::lock_guard lock(child_mutex);
    ::waitpid(pid, nullptr, 0);
    child = -1;
}
