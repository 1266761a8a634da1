/*
 * Splits a source document into a text and code pair, or into one plain text file, depending on
 * the request's mode. The run names its outputs, refuses to replace the source, creates the
 * outputs, scans the source into them, then finishes and commits them. Doubts about the result
 * become warnings only after the commit, so they never stop a run. The source stays open
 * throughout, because the check for hidden text reads it a second time.
 */
#include "engines.h"
#include "hidden_text.h"
#include "output_files.h"
#include "source_scan.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace detag {

namespace {

// Whether an output of the run would take the place of the source itself, whose status is
// `source_status`.
bool is_own_output(const std::string& source, const ConvertNames& names, bool pair, const struct stat& source_status,
                   EngineReports& reports)
{
    // Only the names this run will write are checked: in pair mode the list is replaced, so a
    // source that matches the plain text name is no obstacle there.
    std::vector<const std::string*> outputs{&names.other};
    if (pair) outputs = {&names.text, &names.code};
    for (const std::string* output : outputs) {
        if (!output_takes_file(*output, source_status, source)) continue;
        // The note helps when two different names reach one file; with equal names it would only
        // repeat the name.
        if (*output != source) reports.note(source + " and " + *output + " are the same file");
        return true;
    }
    return false;
}

} // namespace

ConvertResult separate_file(const ConvertRequest& request, ConvertNames& names, EngineReports& reports)
{
    const std::string& source_name = request.source;
    FileHandle source(open_regular_file(source_name.c_str()));
    if (source.get() < 0) {
        reports.note(source_name + " could not be opened: " + error_reason(errno));
        return fail(reports, EngineFailure::source_not_found);
    }
    reports.step(EngineStep::reading_source, source_name);
    struct stat st;
    ::fstat(source.get(), &st);
    ConvertResult result;
    // The size at opening is provisional: it bounds the scan, and the count of bytes read may
    // replace it afterwards.
    result.text_length = st.st_size;

    names.text = make_file_name(source_name, "ttt");
    names.code = make_file_name(source_name, "ccc");
    names.other = make_file_name(source_name, "txt");
    // Exactly one of the two modes is on: the pair, or plain text.
    const bool pair = request.mode == ConvertMode::pair;
    // This must come before the first create(), so that a refused run has not touched any output.
    if (is_own_output(source_name, names, pair, st, reports)) return fail(reports, EngineFailure::source_is_output);

    OutputFile text, code, plain;
    // Creation failures, finishing, committing and the final warnings all work through this list,
    // so the steps after creation need no branch for the mode.
    const std::vector<OutputFile*> outputs = pair ? std::vector{&text, &code} : std::vector{&plain};
    auto note_failures = [&outputs, &reports] {
        for (const OutputFile* output : outputs)
            if (output->has_failure()) reports.note(output->failure());
    };
    const mode_t mode = new_output_mode(st);
    if (pair) {
        // Both files are tried before either result is tested; joining the calls with && would
        // skip the second, and its failure would go unreported.
        const bool text_made = text.create(names.text, mode, KeepOld::with_pair);
        const bool code_made = code.create(names.code, mode, KeepOld::with_pair);
        if (!text_made || !code_made) {
            note_failures();
            return fail(reports, EngineFailure::pair_not_opened);
        }
        reports.step(EngineStep::creating, names.code);
        reports.step(EngineStep::creating, names.text);
    } else {
        if (!plain.create(names.other, mode, KeepOld::if_different)) {
            note_failures();
            return fail(reports, EngineFailure::plain_not_opened);
        }
        reports.step(EngineStep::creating, names.other);
    }
    reports.step(EngineStep::separating, source_name);
    for (OutputFile* output : outputs) output->take_room_ahead();

    OutputFile& text_out = pair ? text : plain;
    const SourceScan scan =
        scan_source(source.get(), result.text_length, request.markup, request.read_as_html, text_out.out(),
                    pair ? &code.out() : nullptr, reports);
    if (scan.outcome == ScanOutcome::read_failed) {
        // A zero read_error means the system reported nothing: the source ended before the length
        // that fstat gave.
        reports.note(source_name + " could not be read: " +
                     (scan.read_error != 0 ? error_reason(scan.read_error) : "it became shorter while it was read"));
        return fail(reports, EngineFailure::source_not_read);
    }

    // A negative count leaves the length from fstat in place.
    if (scan.bytes_read >= 0) result.text_length = scan.bytes_read;

    // Stops at the first output that fails to finish, and commit_all() then is not called, so one
    // half of a pair is not committed without the other having been finished.
    bool written = std::all_of(outputs.begin(), outputs.end(), [](OutputFile* output) { return output->finish(); });
    if (!written || !commit_all(outputs, [&reports](const std::string& note) { reports.waiting(note); })) {
        note_failures();
        // An old file that could not be kept is, as before the scan, a failed creation.
        const bool unkept =
            std::any_of(outputs.begin(), outputs.end(), [](OutputFile* output) { return output->failed_to_keep(); });
        if (unkept) return fail(reports, pair ? EngineFailure::pair_not_opened : EngineFailure::plain_not_opened);
        return fail(reports, pair ? EngineFailure::pair_not_written : EngineFailure::plain_not_written);
    }
    set_normal_attributes(names.text);
    set_normal_attributes(names.code);
    set_normal_attributes(names.other);

    if (pair && !scan.pair_rebuilds_exactly())
        reports.warning(names.text + " will not rebuild " + source_name + " exactly");
    // The scan noted a '>' quoted inside a piece, where a browser may have ended the tag.
    if (request.read_as_html && scan.facts.quoted_off)
        warn_of_hidden_text(source.get(), result.text_length, scan.facts.flagged, source_name, reports);
    for (const OutputFile* output : outputs)
        if (!output->kept_as().empty()) reports.warning("kept " + output->path() + " as " + output->kept_as());
    result.ok = true;
    // In plain mode the count of pieces keeps its default, as no code file was written.
    if (pair) result.pieces = scan.facts.pieces;
    return result;
}

} // namespace detag
