#include "engines.h"
#include "interleave.h"
#include "output_files.h"
#include "pair_notes.h"
#include "parallel_rebuild.h"
#include "text_checks.h"

#include <bitset>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace detag {

namespace {

// The note for a file of the pair that could not be read.
void unreadable(EngineReports& reports, const std::string& name, int error)
{
    reports.note(name + " could not be read: " + error_reason(error));
}

// Fails the run because a file of the pair did not open.
ConvertResult unopened(EngineReports& reports, const std::string& name, int error)
{
    reports.note(name + " could not be opened: " + error_reason(error));
    return fail(reports, EngineFailure::data_not_opened);
}

// Whether the completed pieces begin as no separation makes them. When every CR of the code
// file ends a piece, the bytes after the CRs tell at once; otherwise, and only when those
// bytes hold a mix, the pair is read through without writing. Notes in the survey the
// markup that the text check will look for, when these bytes already tell it.
bool pieces_proven_wrong(int text_fd, int code_fd, PairSurvey& survey)
{
    const std::bitset<256> bytes = survey.code.piece_start_bytes(survey.mode == PairMode::pieces_without_crs);
    PieceStarts possible;
    for (int byte = 0; byte < 256; ++byte)
        if (bytes[static_cast<std::size_t>(byte)]) possible.add(byte, 1);
    if (!possible.proven_wrong()) {
        survey.expected_opener = possible.markup_opener();
        return false;
    }
    if (survey.mode == PairMode::pieces_without_crs) return true;
    PieceStarts starts;
    if (!read_piece_starts(text_fd, code_fd, survey, starts)) return false;
    survey.expected_opener = starts.markup_opener();
    return starts.proven_wrong();
}

// Fails the run because the pair no longer matches what its counting pass found.
ConvertResult changed_under_run(EngineReports& reports, const ConvertNames& names)
{
    reports.note(names.text + " or " + names.code + " changed while they were read");
    return fail(reports, EngineFailure::data_mismatch);
}

struct stat status_of(int fd)
{
    struct stat st {};
    ::fstat(fd, &st);
    return st;
}

// The rebuilt document's size, from the counts: each marker gives way to its piece, less
// the piece's terminator; where pieces hold CRs, the CRs that stand for them in the text,
// and those of a cut-off piece at its end, are not written either.
std::int64_t rebuilt_size(const PairSurvey& survey)
{
    std::int64_t size = survey.text.size + survey.code.size - 2 * survey.text.markers;
    if (survey.mode == PairMode::crs_in_pieces) size -= survey.text.crs_before_markers + survey.cut_off_crs;
    return size;
}

// Takes the file system's room for the rebuilt document at once, where it can: writes into
// room taken so cost the file system less than finding room page by page as they come. The
// file keeps the size of what is written, and the size is exact, so that no room is left
// taken beyond its end; where the file system cannot, or the room is not there, the writes
// go on as before and meet what they meet.
void take_room(int fd, std::int64_t size)
{
#if defined(__linux__)
    if (size > 0) (void)::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size);
#endif
}

} // namespace

ConvertResult rebuild_file(const ConvertRequest& request, ConvertNames& names, EngineReports& reports)
{
    names.text = make_file_name(request.source, "ttt");
    names.code = make_file_name(request.source, "ccc");
    names.other = make_file_name(request.source, "dtg");

    // The pair is opened under the folder's shared lock, so that no commit puts a new pair
    // in place meanwhile and both files come from one run. Both passes read the files so
    // opened: a file replaced later (an editor's save) does not reach this run.
    FileHandle text, code;
    {
        FolderLock pair_lock(folder_of(names.text), false,
                             [&reports](const std::string& note) { reports.waiting(note); });
        if (!pair_lock.held()) {
            reports.note(names.text + " and " + names.code + " could not be opened: " + pair_lock.refusal());
            return fail(reports, EngineFailure::rebuilt_not_written);
        }
        code.reset(open_regular_file(names.code.c_str()));
        if (code.get() < 0) return unopened(reports, names.code, errno);
        text.reset(open_regular_file(names.text.c_str()));
        if (text.get() < 0) return unopened(reports, names.text, errno);
    }

    // Counting pass.
    reports.step(EngineStep::searching_pair, names.text);
    PairSurvey survey = count_pair(text.get(), code.get());
    if (survey.read_failed()) {
        if (survey.text.error != 0) unreadable(reports, names.text, survey.text.error);
        if (survey.code.error != 0) unreadable(reports, names.code, survey.code.error);
        return fail(reports, EngineFailure::data_not_read);
    }
    if (survey.text.markers > request.limits.max_markers) return fail(reports, EngineFailure::data_too_large);
    reports.marker_count(survey.text.markers);
    if (survey.mode == PairMode::mismatch || pieces_proven_wrong(text.get(), code.get(), survey)) {
        explain_refused_pair(request.source, {names.text, text.get()}, {names.code, code.get()}, survey, reports);
        return fail(reports, EngineFailure::data_mismatch);
    }

    reports.step(EngineStep::reading_code, names.code);
    reports.step(EngineStep::reading_text, names.text);
    const struct stat text_status = status_of(text.get());
    const struct stat code_status = status_of(code.get());
    if (text_status.st_size != survey.text.size || code_status.st_size != survey.code.size)
        return changed_under_run(reports, names); // written to since they were counted

    // The rebuilt document must not take the place of a file of its own pair.
    for (const auto& [status, name] : {std::pair{&text_status, &names.text}, {&code_status, &names.code}}) {
        if (!output_takes_file(names.other, *status, *name)) continue;
        reports.note(names.other + " and " + *name + " are the same file");
        return fail(reports, EngineFailure::rebuilt_not_opened);
    }
    // A document named as its own source (`detag doc.dtg u`) may be the only copy of the
    // original: it is kept when the rebuilt one differs.
    struct stat source_status;
    const bool replaces_source = ::stat(request.source.c_str(), &source_status) == 0 &&
                                 output_takes_file(names.other, source_status, request.source);
    OutputFile rebuilt;
    if (!rebuilt.create(names.other, new_output_mode(text_status) & new_output_mode(code_status),
                        replaces_source ? KeepOld::if_different : KeepOld::never)) {
        reports.note(rebuilt.failure());
        return fail(reports, EngineFailure::rebuilt_not_opened);
    }
    take_room(rebuilt.fd(), rebuilt_size(survey));
    reports.step(EngineStep::rebuilding, request.source);
    reports.step(EngineStep::creating_rebuilt, names.other);

    // Interleaving pass.
    Interleaved read;
    switch (interleave_pair(text.get(), code.get(), rebuilt.out(), survey, read, reports)) {
    case InterleaveOutcome::rebuilt: break;
    case InterleaveOutcome::changed: return changed_under_run(reports, names);
    case InterleaveOutcome::read_failed:
        unreadable(reports, read.text_unread ? names.text : names.code, read.read_error);
        return fail(reports, EngineFailure::data_not_read);
    case InterleaveOutcome::write_failed: break; // finish() tells why
    }
    if (!rebuilt.finish() || !commit_all({&rebuilt}, [&reports](const std::string& note) { reports.waiting(note); })) {
        reports.note(rebuilt.failure());
        return fail(reports, rebuilt.failed_to_keep() ? EngineFailure::rebuilt_not_opened : EngineFailure::rebuilt_not_written);
    }
    set_normal_attributes(names.other);
    warn_doubtful_pieces(names, {names.text, text.get()}, read.starts, survey.text.markers, read.cut_off_bytes, reports);
    check_typed_text(names, text.get(), survey.text.size, read.starts, survey.code, reports,
                     survey.expected_opener != PairSurvey::unknown_opener ? &read.text : nullptr,
                     survey.expected_opener);
    if (!rebuilt.kept_as().empty()) reports.warning("kept " + names.other + " as " + rebuilt.kept_as());

    ConvertResult result;
    result.ok = true;
    result.text_length = text_status.st_size;
    result.code_length = code_status.st_size;
    result.markers = survey.text.markers;
    return result;
}

} // namespace detag
