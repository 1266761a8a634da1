#include "report.h"

#include "detag/system.h"
#include "messages.h"
#include "run_state.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace detag {

namespace {

struct Sink {
    bool channel = false;  // reports go to the front-end channel
    bool terminal = false; // standard output is a terminal: the progress display is live
    int channel_fd = -1;   // -1: the channel's descriptor was not open; reports are dropped
    std::vector<std::string> warnings; // console warnings, for standard error at the end
    std::vector<std::string> notes;
};

Sink sink;

// Standard output as one buffered stream, sent when flushed or when its buffer is full.
class ConsoleStream {
public:
    using Clock = std::chrono::steady_clock;

    void reset()
    {
        buffer_.clear();
        error_ = 0;
        last_sent_ = Clock::now();
    }
    void put(std::string_view text)
    {
        if (buffer_.size() + text.size() > capacity) flush();
        buffer_ += text;
    }
    bool flush()
    {
        if (!buffer_.empty() && error_ == 0 && !write_all(1, buffer_.data(), buffer_.size())) error_ = errno;
        buffer_.clear();
        last_sent_ = Clock::now();
        return error_ == 0;
    }
    // Flushes when the stream was last sent (or the run began) at least `interval` ago.
    void flush_every(Clock::duration interval)
    {
        if (Clock::now() - last_sent_ >= interval) flush();
    }
    // The errno of the first failed write; 0 while none failed.
    int error() const { return error_; }

private:
    static constexpr std::size_t capacity = 256 * 1024;
    std::string buffer_;
    int error_ = 0;
    Clock::time_point last_sent_ = Clock::now();
};

// How often the progress goes out when standard output is a file or a pipe: often enough
// that a long run piped into tee shows it moving, seldom enough that a small page's run
// takes one write.
constexpr std::chrono::milliseconds progress_interval{250};

ConsoleStream& console()
{
    static ConsoleStream stream;
    return stream;
}

void console_flush() { (void)console().flush(); }

std::string without_control_bytes(std::string_view text)
{
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

// The channel record for a text: text, CR, and 0x01 when final.
std::string channel_record(std::string_view text, bool final)
{
    // A record ends at its CR and the run at 0x01: a control byte inside the text (a file
    // name may hold one) must not end either early.
    std::string record = without_control_bytes(text);
    record += static_cast<char>(eol_char);
    if (final) record += static_cast<char>(fake_eol_char);
    return record;
}

// A failed write on the channel is not the run's concern: a front end that went away must
// not fail it.
void send_record(const std::string& record)
{
    if (sink.channel_fd < 0) return;
    console_flush(); // the channel may share standard output; keep the order
    (void)write_all(sink.channel_fd, record.data(), record.size());
}

// Lines for standard error; on a terminal with the control bytes of names made safe.
void write_lines(const std::vector<std::string>& lines)
{
    const bool terminal = ::isatty(2);
    for (const std::string& line : lines) {
        std::string shown = terminal ? without_control_bytes(line) + "\n" : line + "\n";
        (void)write_all(2, shown.data(), shown.size());
    }
}

} // namespace

void start_reports()
{
    sink = Sink{};
    sink.terminal = ::isatty(1) == 1;
    console().reset();
}

void use_channel(long long handle)
{
    sink.channel = true;
    bool is_open = handle >= 0 && handle <= INT_MAX && ::fcntl(static_cast<int>(handle), F_GETFD) != -1;
    sink.channel_fd = is_open ? static_cast<int>(handle) : -1;
}

int channel_descriptor() { return sink.channel ? sink.channel_fd : -1; }

void drop_channel() { sink.channel_fd = -1; }

void console_write(std::string_view text) { console().put(text); }

std::string console_name(std::string_view name)
{
    return ::isatty(1) ? without_control_bytes(name) : std::string(name);
}

void emit_message(std::string_view console_text, std::string_view channel_text, bool final)
{
    if (sink.channel)
        send_record(channel_record(channel_text, final));
    else
        console_write(console_text);
}

void emit_name(std::string_view console_prefix, std::string_view channel_prefix, const std::string& name,
               std::string_view console_end)
{
    emit_message(std::string(console_prefix) + console_name(name) + std::string(console_end),
                 std::string(channel_prefix) + name, false);
}

void emit_fatal(const FatalError& error, std::string_view console_text)
{
    emit_message(console_text, error.text, true);
}

void emit_fatal(const FatalError& error)
{
    std::string console_text(error.text);
    console_text += error.console_end;
    emit_fatal(error, console_text);
}

void emit_channel_progress(std::int64_t value)
{
    if (sink.channel) send_record(channel_record(std::to_string(value), false));
}

void emit_progress(std::int64_t value, const char* opening)
{
    if (sink.channel) {
        emit_channel_progress(value);
        return;
    }
    if (opening != nullptr) {
        console_write(opening);
    } else {
        console_write(value < 10 ? "\b\b\b" : value < 100 ? "\b\b\b\b" : "\b\b\b\b\b");
        console_write(std::to_string(value));
        console_write(" %");
    }
    if (sink.terminal)
        console_flush(); // the display is live
    else
        console().flush_every(progress_interval);
}

void emit_marker_count(std::int64_t count) { console_write(std::to_string(count)); }

void emit_summary(std::int64_t count, double seconds)
{
    if (sink.channel) {
        emit_channel_progress(100);
        std::string text = std::to_string(count) + " bytes in " + std::to_string(static_cast<long long>(seconds)) +
                           " seconds";
        emit_message(text, text, true);
        return;
    }
    char number[64];
    std::snprintf(number, sizeof number, "%g", seconds);
    console_write("\b\b\b\b100 %\n");
    console_write(std::to_string(count) + " bytes in " + number + " seconds.\n");
}

void emit_warning(std::string_view text)
{
    if (sink.channel) {
        send_record(channel_record(text, false));
        return;
    }
    sink.warnings.push_back(std::string(text));
}

void emit_note(std::string_view text)
{
    sink.notes.push_back("DETAG Note: " + std::string(text));
}

void emit_note_now(std::string_view text)
{
    console_flush(); // what the run has shown so far comes first
    write_lines({"DETAG Note: " + std::string(text)});
}

bool finish_reports()
{
    console_flush();
    const int console_error = sink.channel ? 0 : console().error();
    if (console_error != 0) emit_note("standard output could not be written: " + error_reason(console_error));
    write_lines(sink.warnings);
    write_lines(sink.notes);
    sink.warnings.clear();
    sink.notes.clear();
    return console_error == 0;
}

} // namespace detag
