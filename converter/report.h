// The converter's reports. The sink is chosen once per run: the console (standard output,
// one buffered stream) or, once option g chose it, the front-end channel, where each report
// is a framed record:
//   text record      text CR
//   progress record  1-3 digits CR
//   final record     text CR 0x01   (the last record of a run)
// Callers say what happened; only this file knows which sink is in use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace detag {

struct FatalError;

// Starts a run's reporting on the console, with nothing pending.
void start_reports();

// Chooses the channel for the rest of the run. A descriptor that is not open drops every
// report, so that no file opened later receives them.
void use_channel(long long handle);
// The descriptor records go to (-1: none), and dropping it: records are then lost, as for
// a descriptor that was not open.
int channel_descriptor();
void drop_channel();

// Reports one message. `final` marks the run's last record: a fatal error or the summary.
void emit_message(std::string_view console_text, std::string_view channel_text, bool final);

// A message that names a file: each form's prefix and the name; the console text ends
// with `console_end`.
void emit_name(std::string_view console_prefix, std::string_view channel_prefix, const std::string& name,
               std::string_view console_end = "");

// Reports a fatal error as the run's final message; `console_text` replaces the console
// form made of the error's text and ending.
void emit_fatal(const FatalError& error);
void emit_fatal(const FatalError& error, std::string_view console_text);

// Reports a progress percentage. `opening` starts an engine pass's console display. On a
// terminal the display is live; to a file or a pipe it goes out with the run's other
// messages, at most a few writes a second. On the channel each value is a record at once.
void emit_progress(std::int64_t value, const char* opening = nullptr);

// Announces a pass on the channel with a progress record; nothing on the console.
void emit_channel_progress(std::int64_t value);

// The rebuild's marker count: on standard output, whatever the sink.
void emit_marker_count(std::int64_t count);

// The closing display and the summary of a successful run.
void emit_summary(std::int64_t count, double seconds);

// A warning that does not fail the run: on the channel a text record at once; on the
// console a line on standard error once the run's standard output is complete.
void emit_warning(std::string_view text);

// A note that helps the user act ("DETAG Note: " and the text): on standard error, after
// every warning, whatever the sink.
void emit_note(std::string_view text);
// A note that cannot wait for the end of the run (the run itself waits): on standard
// error at once.
void emit_note_now(std::string_view text);

// A file name as the console shows it: on a terminal, a control byte shows as "?", so
// that no escape sequence in a name reaches it; elsewhere the name is unchanged.
std::string console_name(std::string_view name);

// Ends the run's reporting: standard output is flushed, then the warnings and the notes
// go to standard error. False when standard output, the console, could not be written:
// a note then says why, and the run fails, as any tool whose output is its result.
bool finish_reports();

// Writes to standard output whatever the sink: the usage screen, which comes before the
// option scan.
void console_write(std::string_view text);

} // namespace detag
