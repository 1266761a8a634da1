#include "build_settings.h"
#include "engines.h"
#include "output_files.h"
#include "pair_reading.h"

#include <string>
#include <sys/stat.h>

namespace detag {

namespace {

std::int64_t file_size(int fd)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 ? st.st_size : -1;
}

} // namespace

void undetag_file(RunState& run)
{
    run.text_file_name = make_file_name(run.source_file_name, "ttt");
    run.code_file_name = make_file_name(run.source_file_name, "ccc");
    run.wp_file_name = make_file_name(run.source_file_name, "dtg");

    // Counting pass.
    PairSurvey survey;
    {
        FileHandle code(open_regular_file(run.code_file_name.c_str()));
        if (code.get() < 0) return fail(run, data_not_opened);
        FileHandle text(open_regular_file(run.text_file_name.c_str()));
        if (text.get() < 0) return fail(run, data_not_opened);
        if (BuildSettings::progress_before_search) emit_channel_progress(0);
        emit_message("\nSearching for smileys...", "Searching for smileys...", false);
        survey = survey_pair(text.get(), code.get());
    }
    if (survey.read_failed) return fail(run, data_not_read);
    if (survey.markers > BuildSettings::max_markers) return fail(run, data_too_large);
    run.fake_eol_count = survey.markers;
    emit_marker_count(run.fake_eol_count);
    if (survey.mode == PairMode::mismatch) return fail(run, data_mismatch);

    // Opening pass.
    FileHandle text(open_regular_file(run.text_file_name.c_str()));
    FileHandle code(open_regular_file(run.code_file_name.c_str()));
    if (text.get() < 0 || code.get() < 0) return fail(run, data_not_opened);
    emit_name("\nReading code: ", "Reading code: ", run.code_file_name);
    emit_name("\nReading text: ", "Reading text: ", run.text_file_name);
    run.read_text_length = file_size(text.get());
    run.read_code_length = file_size(code.get());
    if (run.read_text_length != survey.text_bytes || run.read_code_length != survey.code_bytes)
        return fail(run, data_mismatch); // changed since they were counted

    OutputFile rebuilt;
    if (!rebuilt.create(run.wp_file_name)) return fail(run, rebuilt_not_opened);
    emit_name("\nUnDETAGing file: ", "UnDETAGing file: ", run.source_file_name);
    emit_name("\nCreating file: ", "Creating file: ", run.wp_file_name);
    emit_progress(0, "\n  0 %");

    // Interleaving pass.
    switch (interleave_pair(text.get(), code.get(), rebuilt.out(), survey)) {
    case InterleaveOutcome::rebuilt: break;
    case InterleaveOutcome::changed: return fail(run, data_mismatch);
    case InterleaveOutcome::read_failed: return fail(run, data_not_read);
    case InterleaveOutcome::write_failed: return fail(run, rebuilt_not_written);
    }
    if (!rebuilt.finish() || !commit_all({&rebuilt})) return fail(run, rebuilt_not_written);
    set_normal_attributes(run.wp_file_name);
}

} // namespace detag
