/*
 * Rebuilds a document from its text file and code file in two passes over the pair. The first pass
 * counts markers and sizes and decides whether the files fit together; only then are they opened
 * again, checked against those sizes and interleaved into a new output file. A commit after the
 * last byte puts the output in place. Names, counts and lengths are kept in the run state as they
 * become known.
 */
#include "build_settings.h"
#include "engines.h"
#include "interleave.h"
#include "output_files.h"
#include "pair_notes.h"
#include "parallel_rebuild.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace detag {

namespace {

// The note for a file of the pair that could not be read.
void unreadable(const std::string& name, int error) { emit_note(name + " could not be read: " + error_reason(error)); }

// Fails the run because a file of the pair did not open.
void unopened(RunState& run, const std::string& name, int error)
{
    emit_note(name + " could not be opened: " + error_reason(error));
    fail(run, data_not_opened);
}

struct stat status_of(int fd)
{
    // Starts from zeros, so its fields are defined even if fstat fails.
    struct stat st {};
    ::fstat(fd, &st);
    return st;
}

} // namespace

void undetag_file(RunState& run)
{
    run.text_file_name = make_file_name(run.source_file_name, "ttt");
    run.code_file_name = make_file_name(run.source_file_name, "ccc");
    run.wp_file_name = make_file_name(run.source_file_name, "dtg");

    // The pair is opened, for both passes, under the folder's shared lock: no commit puts a
    // new pair in place meanwhile, so both files always come from one run.
    FolderLock pair_lock(folder_of(run.text_file_name), false);

    // Counting pass.
    PairSurvey survey;
    {
        FileHandle code(open_regular_file(run.code_file_name.c_str()));
        if (code.get() < 0) return unopened(run, run.code_file_name, errno);
        FileHandle text(open_regular_file(run.text_file_name.c_str()));
        if (text.get() < 0) return unopened(run, run.text_file_name, errno);
        if (BuildSettings::progress_before_search) emit_channel_progress(0);
        emit_message("\nSearching for smileys...", "Searching for smileys...", false);
        survey = count_pair(text.get(), code.get());
    }
    if (survey.read_failed()) {
        if (survey.text.error != 0) unreadable(run.text_file_name, survey.text.error);
        if (survey.code.error != 0) unreadable(run.code_file_name, survey.code.error);
        return fail(run, data_not_read);
    }
    // With a limit of 32767, 32767 markers pass and 32768 are refused, before the count is stored
    // or shown.
    if (survey.text.markers > BuildSettings::max_markers) return fail(run, data_too_large);
    run.fake_eol_count = survey.text.markers;
    emit_marker_count(run.fake_eol_count);
    // The count has been shown by now, so a refused pair still reports its markers ahead of the
    // explanation.
    if (survey.mode == PairMode::mismatch) {
        explain_refused_pair(run, survey);
        return fail(run, data_mismatch);
    }

    // Opening pass.
    FileHandle text(open_regular_file(run.text_file_name.c_str()));
    // Both files are opened before either is checked, so each errno is saved before a later call
    // can overwrite it.
    const int text_error = errno;
    FileHandle code(open_regular_file(run.code_file_name.c_str()));
    const int code_error = errno;
    if (text.get() < 0) return unopened(run, run.text_file_name, text_error);
    if (code.get() < 0) return unopened(run, run.code_file_name, code_error);
    // Open descriptors keep referring to these two files even if a later commit replaces the
    // names, so the long interleaving pass does not need the lock.
    pair_lock.release();
    emit_name("\nReading code: ", "Reading code: ", run.code_file_name);
    emit_name("\nReading text: ", "Reading text: ", run.text_file_name);
    const struct stat text_status = status_of(text.get());
    const struct stat code_status = status_of(code.get());
    run.read_text_length = text_status.st_size;
    run.read_code_length = code_status.st_size;
    // The lock holds off commits, not a program that writes into the files directly. A different
    // length shows that the survey no longer applies; a change that keeps the length passes this
    // test.
    if (run.read_text_length != survey.text.size || run.read_code_length != survey.code.size)
        return fail(run, data_mismatch); // changed since they were counted

    // The rebuilt document must not take the place of a file of its own pair.
    for (const auto& [status, name] : {std::pair{&text_status, &run.text_file_name}, {&code_status, &run.code_file_name}}) {
        if (!output_takes_file(run.wp_file_name, *status, *name)) continue;
        emit_note(run.wp_file_name + " and " + *name + " are the same file");
        return fail(run, rebuilt_not_opened);
    }
    OutputFile rebuilt;
    if (!rebuilt.create(run.wp_file_name, new_output_mode(text_status))) {
        emit_note(rebuilt.failure());
        return fail(run, rebuilt_not_opened);
    }
    emit_name("\nUnDETAGing file: ", "UnDETAGing file: ", run.source_file_name);
    emit_name("\nCreating file: ", "Creating file: ", run.wp_file_name);
    emit_progress(0, "\n  0 %");

    // Interleaving pass.
    Interleaved read;
    switch (interleave_pair(text.get(), code.get(), rebuilt.out(), survey, read)) {
    case InterleaveOutcome::rebuilt: break;
    case InterleaveOutcome::changed: return fail(run, data_mismatch);
    case InterleaveOutcome::read_failed:
        unreadable(read.text_unread ? run.text_file_name : run.code_file_name, read.read_error);
        return fail(run, data_not_read);
    case InterleaveOutcome::write_failed: break; // finish() tells why
    }
    // The order matters: the commit is tried only once finish() has succeeded, so an output with a
    // failed write is not put in place.
    if (!rebuilt.finish() || !commit_all({&rebuilt})) {
        emit_note(rebuilt.failure());
        return fail(run, rebuilt_not_written);
    }
    set_normal_attributes(run.wp_file_name);
    // Reached only after the commit, so the warnings concern a document that was written.
    warn_doubtful_pieces(run, read.starts, survey.text.markers, read.cut_off_bytes);
}

} // namespace detag
