// What detag-merge shows: its report on standard output, collected and written once at the
// end; errors and warnings on standard error, each a line that begins "detag-merge: ".
#pragma once

#include <string>
#include <string_view>

namespace detag::merge {

void write_output(std::string_view text);
// Sends the collected report; false when standard output took it not whole.
bool flush_output();

void report_error(std::string_view text);
void report_warning(std::string_view text);
void report_note(std::string_view text);

// A file name as shown on descriptor `fd`: control bytes go as "?" on a terminal, so that
// no name can send escape sequences to it.
std::string shown_name(const std::string& name, int fd = 1);

} // namespace detag::merge
