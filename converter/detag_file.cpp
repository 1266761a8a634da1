#include "build_settings.h"
#include "engines.h"
#include "output_files.h"
#include "progress.h"
#include "source_scan.h"

#include <string>
#include <sys/stat.h>

namespace detag {

namespace {

void report_not_found(RunState& run)
{
    if (BuildSettings::not_found_names_source)
        emit_fatal(source_not_found, "\nDETAG Error: Source file " + run.source_file_name + " could not be found.\n\a");
    else
        emit_fatal(source_not_found);
    run.return_err = 1;
}

void report_kind(const RunState& run)
{
    switch (run.source_file_type) {
    case 1: emit_name("Detaging IPF ", "Detaging IPF ", run.source_file_name, "\n"); break;
    case 2: emit_name("Detaging HTML ", "Detaging HTML ", run.source_file_name, "\n"); break;
    case 3: emit_name("\nDetaging CUSTOM ", "Detaging CUSTOM ", run.source_file_name, "\n"); break;
    default: break;
    }
}

bool is_own_output(const RunState& run)
{
    const std::string& source = run.source_file_name;
    if (run.create_code_on == 1 && (source == run.text_file_name || source == run.code_file_name)) return true;
    return run.wp_on == 1 && source == run.wp_file_name;
}

} // namespace

void detag_file(RunState& run)
{
    FileHandle source(open_regular_file(run.source_file_name.c_str()));
    if (source.get() < 0) return report_not_found(run);
    emit_name("Reading:  ", "Reading: ", run.source_file_name, "\n");
    struct stat st;
    ::fstat(source.get(), &st);
    run.read_text_length = st.st_size;

    run.text_file_name = make_file_name(run.source_file_name, "ttt");
    run.code_file_name = make_file_name(run.source_file_name, "ccc");
    run.wp_file_name = make_file_name(run.source_file_name, "txt");
    if (is_own_output(run)) return fail(run, source_is_output);

    OutputFile text, code, plain;
    const bool pair = run.create_code_on == 1;
    if (pair) {
        bool text_made = text.create(run.text_file_name);
        bool code_made = code.create(run.code_file_name);
        if (!text_made || !code_made) return fail(run, pair_not_opened);
        emit_name("Creating: ", "Creating: ", run.code_file_name, "\n");
        emit_name("Creating: ", "Creating: ", run.text_file_name, "\n");
    }
    if (run.wp_on == 1) {
        if (!plain.create(run.wp_file_name)) return fail(run, plain_not_opened);
        emit_name("Creating: ", "Creating: ", run.wp_file_name, "\n");
    }
    report_kind(run);
    emit_progress(0, "  0 %");

    // Exactly one of the two modes is on: the pair, or plain text.
    OutputFile& text_out = pair ? text : plain;
    const ScanChars chars{run.on_code_char, run.on2_code_char, run.off_code_char};
    const SourceScan scan = scan_source(source.get(), run.read_text_length, chars, text_out.out(), pair ? &code.out() : nullptr);
    if (scan.outcome == ScanOutcome::read_failed) return fail(run, source_not_read);

    bool written = scan.outcome == ScanOutcome::scanned && text_out.finish() && (!pair || code.finish());
    written = written && (pair ? commit_all({&text, &code}) : commit_all({&plain}));
    if (!written) return fail(run, pair ? pair_not_written : plain_not_written);
    set_normal_attributes(run.text_file_name);
    set_normal_attributes(run.code_file_name);
    set_normal_attributes(run.wp_file_name);

    if (pair && !scan.pair_rebuilds_exactly())
        emit_warning("DETAG Warning: " + run.text_file_name + " will not rebuild " + run.source_file_name + " exactly");
}

} // namespace detag
