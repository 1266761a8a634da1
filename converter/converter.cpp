#include "converter.h"

#include "build_settings.h"
#include "engines.h"
#include "options.h"
#include "report.h"
#include "run_state.h"
#include "std_descriptors.h"
#include "usage.h"

#include <csignal>
#include <string>

namespace detag {

namespace {

bool source_path_fits(const std::string& path)
{
    if (path.size() < 3) return false; // nothing to cut for the output names
    return BuildSettings::max_source_path == 0 || path.size() <= BuildSettings::max_source_path;
}

int show_usage()
{
    help_screen();
    (void)finish_reports();
    return 1;
}

} // namespace

int run_converter(int arg_c, const char* const* argv)
{
    open_missing_std_descriptors();
    RunState run;
    start_reports();
    std::signal(SIGPIPE, SIG_IGN);  // a reader that went away must not end the run
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit is a failed write, reported as such
    run.start_t = std::time(nullptr);

    if (arg_c < 3 || arg_c > 8) return show_usage();
    run.source_file_name = argv[1];
    if (!source_path_fits(run.source_file_name)) return show_usage();
    if (!scan_options(run, arg_c, argv)) return show_usage();
    if (run.gui_on == 1) use_channel(run.gui_h);

    if (run.detag_on == 1)
        detag_file(run);
    else
        undetag_file(run);

    if (run.return_err == 0) {
        run.end_t = std::time(nullptr);
        emit_summary(run.read_code_length + run.read_text_length - run.fake_eol_count,
                     std::difftime(run.end_t, run.start_t));
    }
    if (!finish_reports()) return 1;
    return run.return_err;
}

} // namespace detag
