/*
 * Words the engine's steps, counts and failures and hands them to the emit functions. Most steps
 * pass two wordings of one message, the first with extra line breaks or padding. The run state is
 * held by reference and read at the time of a report, so it has to outlive this object and have
 * its source name and file type set before the engine starts.
 */
#include "console_reports.h"

#include "build_settings.h"
#include "messages.h"
#include "report.h"

#include <string>

namespace detag {

namespace {

// A file type other than 1, 2 or 3 gives no line here, but the step still shows its 0 %.
void report_kind(const RunState& run, const std::string& name)
{
    switch (run.source_file_type) {
    case 1: emit_name("Detaging IPF ", "Detaging IPF ", name, "\n"); break;
    case 2: emit_name("Detaging HTML ", "Detaging HTML ", name, "\n"); break;
    case 3: emit_name("\nDetaging CUSTOM ", "Detaging CUSTOM ", name, "\n"); break;
    default: break;
    }
}

const FatalError& fatal_error(EngineFailure failure)
{
    // There is no default case, so that a compiler can warn when a new failure is added without a
    // message.
    switch (failure) {
    case EngineFailure::source_not_found: return source_not_found;
    case EngineFailure::source_not_read: return source_not_read;
    case EngineFailure::source_is_output: return source_is_output;
    case EngineFailure::pair_not_opened: return pair_not_opened;
    case EngineFailure::pair_not_written: return pair_not_written;
    case EngineFailure::plain_not_opened: return plain_not_opened;
    case EngineFailure::plain_not_written: return plain_not_written;
    case EngineFailure::data_not_opened: return data_not_opened;
    case EngineFailure::data_not_read: return data_not_read;
    case EngineFailure::data_mismatch: return data_mismatch;
    case EngineFailure::data_too_large: return data_too_large;
    case EngineFailure::rebuilt_not_opened: return rebuilt_not_opened;
    case EngineFailure::rebuilt_not_written: return rebuilt_not_written;
    }
    return data_mismatch; // not reached: every failure is named above
}

} // namespace

void ConsoleReports::step(EngineStep step, const std::string& name)
{
    switch (step) {
    case EngineStep::reading_source: emit_name("Reading:  ", "Reading: ", name, "\n"); break;
    case EngineStep::creating: emit_name("Creating: ", "Creating: ", name, "\n"); break;
    case EngineStep::separating:
        report_kind(run_, name);
        // Sent after the kind line, so that the percentage starts below it.
        emit_progress(0, "  0 %");
        break;
    case EngineStep::searching_pair:
        if (BuildSettings::progress_before_search) emit_channel_progress(0);
        emit_message("\nSearching for smileys...", "Searching for smileys...", false);
        break;
    case EngineStep::reading_code: emit_name("\nReading code: ", "Reading code: ", name); break;
    case EngineStep::reading_text: emit_name("\nReading text: ", "Reading text: ", name); break;
    case EngineStep::rebuilding: emit_name("\nUnDETAGing file: ", "UnDETAGing file: ", name); break;
    case EngineStep::creating_rebuilt:
        emit_name("\nCreating file: ", "Creating file: ", name);
        // The name above is passed without a closing line break, so this text brings its own; the
        // separating step does the opposite.
        emit_progress(0, "\n  0 %");
        break;
    }
}

// Only the opening 0 of a step comes with a text; later percentages are passed as bare numbers.
void ConsoleReports::progress(std::int64_t percent) { emit_progress(percent); }

void ConsoleReports::marker_count(std::int64_t count) { emit_marker_count(count); }

// The engine's text comes without a prefix, which is added here; notes are passed on as they are.
void ConsoleReports::warning(std::string_view text) { emit_warning("DETAG Warning: " + std::string(text)); }

void ConsoleReports::note(std::string_view text) { emit_note(text); }

void ConsoleReports::waiting(std::string_view text) { emit_note_now(text); }

// A missing source gets a text built with its name where the build settings ask for it; otherwise
// the fixed message from fatal_error is used. This only reports: convert_file sets the run's error
// status from the engine's result.
void ConsoleReports::fatal(EngineFailure failure)
{
    // The compact build names the source in its console form.
    if (failure == EngineFailure::source_not_found && BuildSettings::not_found_names_source)
        emit_fatal(source_not_found,
                   "\nDETAG Error: Source file " + console_name(run_.source_file_name) + " could not be found.\n\a");
    else
        emit_fatal(fatal_error(failure));
}

} // namespace detag
