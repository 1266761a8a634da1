/*
 * Collects the report in one shared buffer, while messages for standard error go out at once. Text
 * below the block size stays in the buffer until flush_output, so a program has to call that at
 * its end. After a failed send, later report text is dropped.
 */
#include "program_messages.h"

#include "detag/system.h"

#include <cerrno>
#include <unistd.h>

namespace detag::cli {

namespace {

std::string& name_of_program()
{
    static std::string name = "detag";
    return name;
}

// The report not yet sent.
struct Output {
    std::string text;
    bool streamed = false;
    int failure = 0; // the errno of a send that failed, after which nothing more is sent
};

Output& output()
{
    static Output out;
    return out;
}

// A streamed report is sent in blocks of at least this size.
constexpr std::size_t output_block = 65536;

void send_output()
{
    Output& out = output();
    // EIO stands in when errno is 0, since a failure of 0 means that none happened.
    if (out.failure == 0 && !write_all(1, out.text.data(), out.text.size())) out.failure = errno != 0 ? errno : EIO;
    out.text.clear();
}

void error_line(std::string_view kind, std::string_view text)
{
    std::string line = name_of_program() + ": ";
    line += kind;
    line += text;
    line += '\n';
    (void)write_all(2, line.data(), line.size());
}

} // namespace

void set_program_name(std::string_view name) { name_of_program() = name; }

const std::string& program_name() { return name_of_program(); }

void write_output(std::string_view text)
{
    Output& out = output();
    out.text += text;
    // The whole buffer goes, not just one block: 65000 bytes held and 1000 added leave as 66000.
    if (out.streamed && out.text.size() >= output_block) send_output();
}

void stream_output() { output().streamed = true; }

bool flush_output()
{
    send_output();
    if (output().failure == 0) return true;
    // The failed send may be long past, so its errno is put back for the caller to read.
    errno = output().failure;
    return false;
}

void report_error(std::string_view text) { error_line("", text); }

void report_warning(std::string_view text) { error_line("warning: ", text); }

void report_note(std::string_view text) { error_line("note: ", text); }

std::string shown_name(const std::string& name, int fd)
{
    if (!::isatty(fd)) return name;
    std::string shown = name;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 names
    // would turn into question marks.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

} // namespace detag::cli
