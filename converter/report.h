// The converter's reports. Each goes either to the console (standard output, one buffered
// stream) or, once option g chose it, as a framed record to the front-end channel:
//   text record      text CR
//   progress record  1-3 digits CR
//   final record     text CR 0x01   (the last record of a run)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace detag {

// Reports one message. `final` marks the run's last record: a fatal error or the summary.
void emit_message(std::string_view console_text, std::string_view channel_text, bool final);

// A message that names a file: each form's prefix and the name; the console text ends
// with `console_end`.
void emit_name(std::string_view console_prefix, std::string_view channel_prefix, const std::string& name,
               std::string_view console_end = "");

// Reports a progress percentage. `opening` starts an engine pass's console display.
void emit_progress(std::int64_t value, const char* opening = nullptr);

// A progress record on the channel alone; nothing on the console.
void emit_channel_progress(std::int64_t value);

// A warning that does not fail the run: console text to standard error, followed by a
// line feed; on the channel a text record.
void emit_warning(std::string_view text);

// A note: what a user needs to act, "DETAG Note: " + text, on standard error only, in
// console and channel mode alike. Notes wait until the run's other output is complete.
void emit_note(std::string_view text);
// Writes the run's notes; called once, at the end of the run.
void emit_pending_notes();

// A file name as the console shows it: on a terminal, a control byte shows as "?", so
// that no escape sequence in a name reaches it; elsewhere the name is unchanged.
std::string console_name(std::string_view name);

// Writes to the console stream (standard output), whatever the destination of reports.
void console_write(std::string_view text);
void console_flush();
// The errno of the first failed write to standard output; 0 while none failed.
int console_error();

// Chooses the channel for the rest of the run. A descriptor that is not open drops every
// report, so that no file opened later receives them.
void open_channel(long long handle);

} // namespace detag
