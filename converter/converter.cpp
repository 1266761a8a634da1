#include "converter.h"

#include "build_settings.h"
#include "byte_io.h"
#include "engines.h"
#include "options.h"
#include "report.h"
#include "run_state.h"
#include "std_descriptors.h"
#include "usage.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace detag {

RunState run;

namespace {

bool source_path_fits(const std::string& path)
{
    if (path.size() < 3) return false; // nothing to cut for the output names
    return BuildSettings::max_source_path == 0 || path.size() <= BuildSettings::max_source_path;
}

// Ends the run with `status`: the console is complete, and a failed write to it fails the
// run, as it would any tool whose output is its result; the notes come last.
int finish_run(int status)
{
    console_flush();
    if (run.gui_on == 0 && console_error() != 0) {
        emit_note("standard output could not be written: " + error_reason(console_error()));
        status = 1;
    }
    emit_pending_notes();
    return status;
}

int show_usage()
{
    run.return_err = 1;
    help_screen();
    return finish_run(run.return_err);
}

void report_summary()
{
    const std::int64_t count = run.read_code_length + run.read_text_length - run.fake_eol_count;
    const double seconds = std::difftime(run.end_t, run.start_t);
    if (run.gui_on == 1) {
        emit_channel_progress(100);
        std::string text = std::to_string(count) + " bytes in " + std::to_string(static_cast<long long>(seconds)) +
                           " seconds";
        emit_message(text, text, true);
        return;
    }
    char number[64];
    std::snprintf(number, sizeof number, "%g", seconds);
    console_write("\b\b\b\b100 %\n");
    console_write(std::to_string(count) + " bytes in " + number + " seconds.\n");
}

} // namespace

int run_converter(int arg_c, const char* const* argv)
{
    run = RunState{};
    open_missing_std_descriptors();
    std::signal(SIGPIPE, SIG_IGN);  // a reader that went away must not end the run
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit is a failed write, reported as such
    run.start_t = std::time(nullptr);

    if (arg_c < 3 || arg_c > 8) return show_usage();
    run.source_file_name = argv[1];
    if (!source_path_fits(run.source_file_name)) return show_usage();
    if (!scan_options(arg_c, argv)) {
        run.gui_on = 0;
        return show_usage();
    }

    if (run.detag_on == 1)
        detag_file();
    else
        undetag_file();

    if (run.return_err != 0) return finish_run(run.return_err);
    run.end_t = std::time(nullptr);
    report_summary();
    return finish_run(0);
}

} // namespace detag
