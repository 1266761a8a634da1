/*
 * Separates one source file into a text file and a code file, or into a single plain-text file, as
 * the fields of RunState ask. The source is opened and its status taken first, since the overlap
 * test, the permission bits and the scan rest on that status. The outputs are created before the
 * scan, filled by it, then finished and committed together, so a failure before the commit leaves
 * the old files in place. Failures end in a fatal error and set return_err to 1, mostly after a
 * note that gives the detail.
 */
#include "build_settings.h"
#include "engines.h"
#include "output_files.h"
#include "progress.h"
#include "source_scan.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace detag {

namespace {

// Serves every failed open, whatever the cause: the fatal text says "could not be found" even for
// a refused permission, so the real reason stands in the note alone. It sets return_err itself
// because the form that names the source does not go through fail().
void report_not_found(RunState& run, int error)
{
    emit_note(run.source_file_name + " could not be opened: " + error_reason(error));
    if (BuildSettings::not_found_names_source)
        emit_fatal(source_not_found,
                   "\nDETAG Error: Source file " + console_name(run.source_file_name) + " could not be found.\n\a");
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

// Whether an output of the run would take the place of the source itself, whose status is
// `source_status`.
bool is_own_output(const RunState& run, const struct stat& source_status)
{
    const std::string& source = run.source_file_name;
    // Only the names that this run will write are compared. A plain run on "a.txt" derives "a.txt"
    // again and is refused, while a pair run on it writes "a.ttt" and "a.ccc" and may go on.
    std::vector<const std::string*> outputs{&run.wp_file_name};
    if (run.create_code_on == 1) outputs = {&run.text_file_name, &run.code_file_name};
    for (const std::string* output : outputs) {
        if (!output_takes_file(*output, source_status, source)) continue;
        // The note is needed only when the two spellings differ, as through a symbolic link; the
        // fatal error alone would not show which names meet.
        if (*output != source) emit_note(source + " and " + *output + " are the same file");
        return true;
    }
    return false;
}

} // namespace

void detag_file(RunState& run)
{
    FileHandle source(open_regular_file(run.source_file_name.c_str()));
    // errno is passed on at once, before the reporting calls can change it.
    if (source.get() < 0) return report_not_found(run, errno);
    emit_name("Reading:  ", "Reading: ", run.source_file_name, "\n");
    // The status comes from the open descriptor, not from the name, so size and identity belong to
    // the file that is read even if the name is given to another file meanwhile.
    struct stat st;
    ::fstat(source.get(), &st);
    run.read_text_length = st.st_size;

    // All three names are set in either mode, because the attribute step at the end goes over all
    // of them. "book.ipf" gives "book.ttt", "book.ccc" and "book.txt".
    run.text_file_name = make_file_name(run.source_file_name, "ttt");
    run.code_file_name = make_file_name(run.source_file_name, "ccc");
    run.wp_file_name = make_file_name(run.source_file_name, "txt");
    // This has to precede the commit, which would put an output in the place of the source.
    if (is_own_output(run, st)) return fail(run, source_is_output);

    // Exactly one of the two modes is on: the pair, or plain text.
    OutputFile text, code, plain;
    const bool pair = run.create_code_on == 1;
    const std::vector<OutputFile*> outputs = pair ? std::vector{&text, &code} : std::vector{&plain};
    auto note_failures = [&outputs] {
        for (const OutputFile* output : outputs)
            if (output->has_failure()) emit_note(output->failure());
    };
    const mode_t mode = new_output_mode(st);
    if (pair) {
        // Both files are tried even when the first fails, so that note_failures can report each of
        // them.
        bool text_made = text.create(run.text_file_name, mode, KeepOld::if_pair_edited);
        bool code_made = code.create(run.code_file_name, mode, KeepOld::if_pair_edited);
        // A changed pair is kept: its backup names must fit, known before the scan.
        if (text_made && code_made && pair_edited({run.text_file_name, run.code_file_name})) {
            text_made = text.can_keep_old();
            code_made = code.can_keep_old();
        }
        if (!text_made || !code_made) {
            note_failures();
            return fail(run, pair_not_opened);
        }
        emit_name("Creating: ", "Creating: ", run.code_file_name, "\n");
        emit_name("Creating: ", "Creating: ", run.text_file_name, "\n");
    } else {
        if (!plain.create(run.wp_file_name, mode, KeepOld::if_different)) {
            note_failures();
            return fail(run, plain_not_opened);
        }
        emit_name("Creating: ", "Creating: ", run.wp_file_name, "\n");
    }
    report_kind(run);
    emit_progress(0, "  0 %");

    // In plain mode the text goes to the plain file and the scan gets a null code writer.
    OutputFile& text_out = pair ? text : plain;
    const ScanChars chars{run.on_code_char, run.on2_code_char, run.off_code_char};
    const SourceScan scan =
        scan_source(source.get(), run.read_text_length, chars, text_out.out(), pair ? &code.out() : nullptr);
    if (scan.outcome == ScanOutcome::read_failed) {
        // A read_error of 0 marks a file that ended before the length taken from its status, so
        // there is no system reason to give.
        emit_note(run.source_file_name + " could not be read: " +
                  (scan.read_error != 0 ? error_reason(scan.read_error) : "it became shorter while it was read"));
        return fail(run, source_not_read);
    }

    // Finishing comes before the commit so that a write error shows while the old files still
    // stand. The first output that fails to finish stops the loop, and nothing is committed.
    bool written = std::all_of(outputs.begin(), outputs.end(), [](OutputFile* output) { return output->finish(); });
    if (!written || !commit_all(outputs)) {
        note_failures();
        // An old file that could not be kept is, as before the scan, a failed creation.
        const bool unkept =
            std::any_of(outputs.begin(), outputs.end(), [](OutputFile* output) { return output->failed_to_keep(); });
        if (unkept) return fail(run, pair ? pair_not_opened : plain_not_opened);
        return fail(run, pair ? pair_not_written : plain_not_written);
    }
    // This covers names the run did not write, too; those that do not exist are passed over.
    set_normal_attributes(run.text_file_name);
    set_normal_attributes(run.code_file_name);
    set_normal_attributes(run.wp_file_name);

    // The pair is already in place here, so this and the following conditions only warn and leave
    // return_err as it is.
    if (pair && !scan.pair_rebuilds_exactly())
        emit_warning("DETAG Warning: " + run.text_file_name + " will not rebuild " + run.source_file_name + " exactly");
    for (const OutputFile* output : outputs)
        if (!output->kept_as().empty()) emit_warning("DETAG Warning: kept " + output->path() + " as " + output->kept_as());
    if (pair && scan.facts.pieces > BuildSettings::max_markers) {
        emit_warning("DETAG Warning: " + run.text_file_name + " holds more markers than detagd can rebuild");
        emit_note(run.text_file_name + " holds " + std::to_string(scan.facts.pieces) + " markers; detagd rebuilds at most " +
                  std::to_string(BuildSettings::max_markers));
    }
}

} // namespace detag
