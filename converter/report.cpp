#include "report.h"

#include "byte_io.h"
#include "messages.h"
#include "run_state.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace detag {

namespace {

ByteWriter& console()
{
    static ByteWriter writer;
    static bool attached = false;
    if (!attached) {
        writer.attach(1);
        attached = true;
    }
    return writer;
}

std::string without_control_bytes(std::string_view text)
{
    std::string shown(text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

// A line for standard error; on a terminal with its names made safe.
void write_error_line(std::string_view text)
{
    std::string line = ::isatty(2) ? without_control_bytes(text) : std::string(text);
    line += '\n';
    (void)write_all(2, line.data(), line.size());
}

std::vector<std::string>& pending_notes()
{
    static std::vector<std::string> notes;
    return notes;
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
    if (run.gui_h < 0) return;
    console_flush(); // the channel may share standard output; keep the order
    (void)write_all(run.gui_h, record.data(), record.size());
}

} // namespace

void console_write(std::string_view text) { console().put(text); }

void console_flush() { (void)console().flush(); }

int console_error() { return console().error(); }

std::string console_name(std::string_view name)
{
    return ::isatty(1) ? without_control_bytes(name) : std::string(name);
}

void emit_message(std::string_view console_text, std::string_view channel_text, bool final)
{
    if (run.gui_on == 1)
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

void emit_channel_progress(std::int64_t value)
{
    send_record(channel_record(std::to_string(value), false));
}

void emit_progress(std::int64_t value, const char* opening)
{
    if (run.gui_on == 1) {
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
    console_flush(); // the display is live
}

void emit_warning(std::string_view text)
{
    if (run.gui_on == 1) {
        send_record(channel_record(text, false));
        return;
    }
    console_flush();
    write_error_line(text);
}

void emit_note(std::string_view text) { pending_notes().push_back("DETAG Note: " + std::string(text)); }

void emit_pending_notes()
{
    for (const std::string& note : pending_notes()) write_error_line(note);
    pending_notes().clear();
}

void open_channel(long long handle)
{
    run.gui_on = 1;
    bool is_open = handle >= 0 && handle <= INT32_MAX && ::fcntl(static_cast<int>(handle), F_GETFD) != -1;
    run.gui_h = is_open ? static_cast<int>(handle) : -1;
}

void fail(const FatalError& error, std::string_view console_text)
{
    emit_message(console_text, error.text, true);
    run.return_err = 1;
}

void fail(const FatalError& error)
{
    std::string console_text(error.text);
    console_text += error.console_end;
    fail(error, console_text);
}

} // namespace detag
