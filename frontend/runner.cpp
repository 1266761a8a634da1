#include "runner.h"

#include "converter_streams.h"

#include <QMetaObject>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto time_to_exit = std::chrono::seconds(2); // after the run's end, or after SIGTERM
constexpr auto time_to_drain = std::chrono::seconds(1); // for what the pipes hold once it has exited
constexpr int poll_ms = 50;                             // how often the child's exit is looked for
// What the window takes in one go, so that it runs its event loop in between.
constexpr std::size_t lines_per_batch = 500;
constexpr qsizetype chars_per_batch = 128 * 1024;

// The exit of the child, collected once it has happened.
bool collect_exit(pid_t pid, int& status)
{
    pid_t done;
    while ((done = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    return done == pid || done < 0; // an error: there is no such child left to wait for
}

} // namespace

Runner::~Runner()
{
    stop_request = closing;
    if (reader.joinable()) reader.join();
}

void Runner::start(const RunRequest& request)
{
    if (reader.joinable()) reader.join(); // the last run's reader, already done
    stop_request = none;
    queue.take(max_kept_lines, max_kept_chars); // nothing of an earlier run is left to show
    ConverterProcess process;
    switch (start_converter(request, process)) {
    case StartError::pipe:
        emit messages({{QStringLiteral("DETAG Error: Unable to open pipe to command line")}}, 0);
        emit finished();
        return;
    case StartError::spawn:
        emit messages({{QStringLiteral("DETAG Error: Could not spawn command line.")}}, 0);
        emit finished();
        return;
    case StartError::none:
        break;
    }
    reader = std::thread(&Runner::reader_thread, this, process);
}

void Runner::stop()
{
    int expected = none;
    stop_request.compare_exchange_strong(expected, asked);
}

// Reads the three streams as their bytes come. The run is over at the channel's end marker,
// at the end of all three streams, or at the child's exit; a child that has not exited two
// seconds after that is stopped, and once it has exited its streams are read for at most a
// second more: a child of its own that holds them open cannot keep the run going. Only this
// thread signals and reaps the child, so a signal never reaches a reused process id.
void Runner::reader_thread(ConverterProcess process)
{
    int status = 0;
    ChannelParser channel; // as it stood at the end
    {
        ConverterStreams streams(
            process, [this](MessageLine line) { hand_over(queue.push(std::move(line))); },
            [this](int value) { hand_over(queue.set_progress(value)); });
        bool exited = false;
        std::optional<Clock::time_point> term_at, kill_at, drain_until;
        while (true) {
            const auto now = Clock::now();
            if (!exited) {
                if (stop_request != none && !kill_at) term_at = now; // not later than asked
                if ((streams.channel().ended() || streams.all_ended()) && !term_at) term_at = now + time_to_exit;
                if (term_at && now >= *term_at && !kill_at) {
                    ::kill(process.pid, SIGTERM);
                    kill_at = now + time_to_exit;
                }
                if (kill_at && now >= *kill_at) ::kill(process.pid, SIGKILL);
                if (collect_exit(process.pid, status)) {
                    exited = true;
                    drain_until = now + time_to_drain;
                }
            }
            if (exited && (streams.all_ended() || now >= *drain_until || stop_request == closing)) break;
            streams.read_ready(poll_ms);
        }
        channel = streams.channel();
    } // the streams closed, their last lines shown
    report_end(channel, status);
    hand_over(queue.end());
}

// How the converter ended, where that says more than its own messages: a status other than 0
// after a result that reports no error, or an end by a signal. A stop the user asked for is
// no failure of the converter's.
void Runner::report_end(const ChannelParser& channel, int status)
{
    auto front_end_line = [this](const QString& text) { hand_over(queue.push({text, LineOrigin::front_end})); };
    if (stop_request != none) {
        if (!channel.ended()) front_end_line(QStringLiteral("DETAG Note: the run was stopped"));
    } else if (WIFSIGNALED(status)) {
        front_end_line(QStringLiteral("DETAG Error: the converter was ended by signal %1").arg(WTERMSIG(status)));
    } else if (channel.succeeded() && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        front_end_line(QStringLiteral("DETAG Error: the converter ended with status %1").arg(WEXITSTATUS(status)));
    }
    if (!channel.ended()) front_end_line(QStringLiteral("DETAG Error: Command line ended without a result"));
}

// The window is told at most once per batch; it takes everything that came until then.
void Runner::hand_over(bool news)
{
    if (news) QMetaObject::invokeMethod(this, &Runner::deliver, Qt::QueuedConnection);
}

void Runner::deliver()
{
    MessageBatch batch = queue.take(lines_per_batch, chars_per_batch);
    if (!batch.lines.empty() || batch.dropped > 0) emit messages(batch.lines, batch.dropped);
    if (batch.progress) emit progress(*batch.progress);
    if (batch.more) hand_over(true);
    if (batch.ended) emit finished();
}
