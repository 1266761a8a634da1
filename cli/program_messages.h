// What the command-line programs on the engine (detag-merge, detag-po) show: a report on
// standard output, collected and written once at the end (or, once asked, a block at a time
// as it grows), and errors, warnings and notes on standard error, each a line that begins
// with the program's name ("detag-po: ").
#pragma once

#include <string>
#include <string_view>

namespace detag::cli {

// The name that begins every line on standard error; set once, at the start.
void set_program_name(std::string_view name);
const std::string& program_name();

void write_output(std::string_view text);
// From now on the report is sent a block at a time as it is written, for a report that may
// be larger than is worth holding.
void stream_output();
// Sends the collected report; false when standard output took it, or a block sent before,
// not whole (errno then says why).
bool flush_output();

void report_error(std::string_view text);
void report_warning(std::string_view text);
void report_note(std::string_view text);

// A file name as shown on descriptor `fd` (standard error, where messages go, unless
// told): control bytes go as "?" on a terminal, so that no name can send escape sequences
// to it.
std::string shown_name(const std::string& name, int fd = 2);

} // namespace detag::cli
