#include "program_messages.h"

#include "detag/system.h"

#include <unistd.h>

namespace detag::cli {

namespace {

std::string& program_name()
{
    static std::string name = "detag";
    return name;
}

std::string& collected()
{
    static std::string text;
    return text;
}

void error_line(std::string_view kind, std::string_view text)
{
    std::string line = program_name() + ": ";
    line += kind;
    line += text;
    line += '\n';
    (void)write_all(2, line.data(), line.size());
}

} // namespace

void set_program_name(std::string_view name) { program_name() = name; }

void write_output(std::string_view text) { collected() += text; }

bool flush_output()
{
    std::string& text = collected();
    bool ok = write_all(1, text.data(), text.size());
    text.clear();
    return ok;
}

void report_error(std::string_view text) { error_line("", text); }

void report_warning(std::string_view text) { error_line("warning: ", text); }

void report_note(std::string_view text) { error_line("note: ", text); }

std::string shown_name(const std::string& name, int fd)
{
    if (!::isatty(fd)) return name;
    std::string shown = name;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

} // namespace detag::cli
