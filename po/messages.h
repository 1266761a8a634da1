// What detag-po shows: its report on standard output, collected and written once at the
// end; errors and warnings on standard error, each a line that begins "detag-po: ".
#pragma once

#include <string>
#include <string_view>

namespace detag::po {

void write_output(std::string_view text);
// Sends the collected report; false when standard output took it not whole.
bool flush_output();

void report_error(std::string_view text);
void report_warning(std::string_view text);
// A line that helps the user act, such as a wait for another run's lock.
void report_note(std::string_view text);

// A file name as shown on descriptor `fd`: control bytes go as "?" on a terminal.
std::string shown_name(const std::string& name, int fd = 2);

} // namespace detag::po
