/*
 * Wraps the engine's file reads and its output set so that a failure is reported here and the
 * caller only has to test the result. Outputs take one path: each is added to an OutputSet, its
 * bytes are written under the index of its add, and a single commit puts the set in place. The
 * results of the writes are not looked at here, so success is decided by the commit alone.
 */
#include "program_files.h"

#include "program_messages.h"

namespace detag::cli {

std::optional<WholeFile> read_input(const std::string& path)
{
    std::string reason;
    std::optional<WholeFile> file = read_whole_file(path, reason);
    if (!file) report_error("cannot read " + shown_name(path) + ": " + reason);
    return file;
}

std::optional<WholeFile> read_input_in_pieces(const std::string& path, std::size_t piece_size,
                                              const std::function<void(std::string_view)>& piece,
                                              const std::function<void(const struct stat&)>& opened)
{
    std::string reason;
    std::optional<WholeFile> file = read_file_in_pieces(path, piece_size, piece, reason, opened);
    if (!file) report_error("cannot read " + shown_name(path) + ": " + reason);
    return file;
}

bool output_takes_input(const std::string& output, const std::vector<const WholeFile*>& inputs)
{
    for (const WholeFile* input : inputs) {
        if (output_takes_file(output, input->status, input->path)) {
            report_error(shown_name(output) + " would replace " + shown_name(input->path) + ", which this run reads");
            return true;
        }
    }
    return false;
}

mode_t output_mode(const std::vector<const WholeFile*>& inputs)
{
    // Starts with every bit set and only clears: inputs that allow 0644 and 0640 leave 0640. With
    // no inputs, 07777 comes back unchanged.
    mode_t mode = 07777;
    for (const WholeFile* input : inputs) mode &= new_output_mode(input->status);
    return mode;
}

namespace {

// Returns false in every case, so a caller can report and fail in one statement. A set that lists
// no failure still gets one message, naming first_path.
bool report_failures(const OutputSet& set, const std::string& first_path)
{
    const std::vector<std::string> failures = set.failures();
    if (failures.empty()) report_error("cannot write " + shown_name(first_path));
    for (const std::string& failure : failures) report_error(failure);
    return false;
}

// Commits the set and reports what it did: a failure, or each old file kept as a backup.
bool commit_and_report(OutputSet& set, const std::vector<std::string>& paths)
{
    if (!set.commit([](const std::string& note) { report_note(note); })) return report_failures(set, paths.front());
    // Runs only after the commit, when these paths name the new files.
    for (const std::string& path : paths) set_normal_attributes(path);
    for (const auto& [name, backup] : set.kept()) report_warning("kept " + shown_name(name) + " as " + shown_name(backup));
    return true;
}

} // namespace

bool write_outputs(const std::vector<Output>& outputs, mode_t mode)
{
    OutputSet set;
    std::vector<std::string> paths;
    for (const Output& output : outputs) {
        if (!set.add(output.path, mode, output.keep)) return report_failures(set, outputs.front().path);
        paths.push_back(output.path);
    }
    // Index i matches the set's numbering because the loop above added the outputs in this same
    // order and returned at the first refusal.
    for (std::size_t i = 0; i < outputs.size(); ++i) set.write(i, outputs[i].bytes);
    return commit_and_report(set, paths);
}

bool write_output_in_pieces(const Output& output, mode_t mode,
                            const std::function<bool(const std::function<void(std::string_view)>& put)>& make)
{
    OutputSet set;
    const bool added = set.add(output.path, mode, output.keep);
    // Not committed, the set leaves no file behind and the old one as it was.
    if (!make([&set, added](std::string_view piece) {
            // The set holds one output, hence index 0; after a refused add there is nothing to
            // write to, so the piece is dropped while make runs on.
            if (added) set.write(0, piece);
        }))
        return false;
    if (!added) return report_failures(set, output.path);
    return commit_and_report(set, {output.path});
}

} // namespace detag::cli
