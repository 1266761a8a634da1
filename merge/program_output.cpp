/*
 * Gathers report text in one string for the whole process until flush_output writes it to
 * descriptor 1, while errors, warnings and notes go to descriptor 2 at once. Report text that no
 * flush_output follows is never shown.
 */
#include "program_output.h"

#include "detag/system.h"

#include <unistd.h>

namespace detag::merge {

namespace {

std::string& collected()
{
    static std::string text;
    return text;
}

void error_line(std::string_view kind, std::string_view text)
{
    std::string line = "detag-merge: ";
    line += kind;
    line += text;
    line += '\n';
    (void)write_all(2, line.data(), line.size());
}

} // namespace

void write_output(std::string_view text) { collected() += text; }

bool flush_output()
{
    std::string& text = collected();
    bool ok = write_all(1, text.data(), text.size());
    // Emptied after a failed write too, so a second flush repeats nothing; the failure shows only
    // in the returned value.
    text.clear();
    return ok;
}

void report_error(std::string_view text) { error_line("", text); }

void report_warning(std::string_view text) { error_line("warning: ", text); }

void report_note(std::string_view text) { error_line("note: ", text); }

std::string shown_name(const std::string& name, int fd)
{
    // Only a terminal gets "?" for control bytes; a file or pipe gets the name as it is.
    if (!::isatty(fd)) return name;
    std::string shown = name;
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return shown;
}

} // namespace detag::merge
