#include "converter.h"

#include "build_settings.h"
#include "console_reports.h"
#include "detag/engine.h"
#include "detag/system.h"
#include "options.h"
#include "report.h"
#include "run_state.h"
#include "usage.h"

#include "detag/commit.h"

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace detag {

namespace {

bool source_path_fits(const std::string& path)
{
    // Nothing to cut for the output names: cut into the folder's name, they would land
    // elsewhere.
    if (path.size() - (path.rfind('/') + 1) < 3) return false;
    return BuildSettings::max_source_path == 0 || path.size() <= BuildSettings::max_source_path;
}

// The run's own files: its source, and the files it reads or writes beside it.
std::vector<std::string> own_files(const RunState& run)
{
    const std::string& source = run.source_file_name;
    if (run.detag_on == 0)
        return {source, make_file_name(source, "ttt"), make_file_name(source, "ccc"), make_file_name(source, "dtg")};
    if (run.create_code_on == 1) return {source, make_file_name(source, "ttt"), make_file_name(source, "ccc")};
    return {source, make_file_name(source, "txt")};
}

// A channel descriptor that is one of the run's own files would take records into it:
// it is dropped, as a descriptor that is not open is.
void keep_channel_out_of_own_files(const RunState& run)
{
    struct stat channel;
    const int fd = channel_descriptor();
    if (fd < 0 || ::fstat(fd, &channel) != 0) return;
    for (const std::string& name : own_files(run)) {
        struct stat file;
        if (::stat(name.c_str(), &file) != 0 || file.st_dev != channel.st_dev || file.st_ino != channel.st_ino) continue;
        drop_channel();
        emit_note("the channel's descriptor " + std::to_string(fd) + " is " + name +
                  ", a file of this run: nothing is sent on it");
        return;
    }
}

int show_usage()
{
    help_screen();
    (void)finish_reports();
    return 1;
}

// Runs the engine as the options chose, and keeps what it did in the run state.
void convert_file(RunState& run)
{
    ConvertRequest request;
    request.source = run.source_file_name;
    request.markup = Markup{run.on_code_char, run.on2_code_char, run.off_code_char};
    request.read_as_html = run.source_file_type == 2;
    request.mode = run.detag_on == 1 ? (run.create_code_on == 1 ? ConvertMode::pair : ConvertMode::plain_text)
                                     : ConvertMode::rebuild;
    request.limits.max_markers = BuildSettings::max_markers;
    ConvertNames names;
    ConsoleReports reports(run);
    const ConvertResult result = convert(request, names, reports);
    run.text_file_name = names.text;
    run.code_file_name = names.code;
    run.wp_file_name = names.other;
    run.read_text_length = result.text_length;
    run.read_code_length = result.code_length;
    run.fake_eol_count = result.markers;
    if (!result.ok) {
        run.return_err = 1;
        return;
    }
    // A pair that the compact build could not rebuild.
    if (result.pieces > BuildSettings::max_markers) {
        emit_warning("DETAG Warning: " + run.text_file_name + " holds more markers than detagd can rebuild");
        emit_note(run.text_file_name + " holds " + std::to_string(result.pieces) + " markers; detagd rebuilds at most " +
                  std::to_string(BuildSettings::max_markers));
    }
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
    if (run.gui_on == 1) {
        use_channel(run.gui_h);
        keep_channel_out_of_own_files(run);
    }

    convert_file(run);

    if (run.return_err == 0) {
        run.end_t = std::time(nullptr);
        emit_summary(run.read_code_length + run.read_text_length - run.fake_eol_count,
                     std::difftime(run.end_t, run.start_t));
    }
    if (!finish_reports()) return 1;
    return run.return_err;
}

} // namespace detag
