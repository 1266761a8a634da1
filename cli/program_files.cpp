/*
 * Reads inputs whole and puts outputs in place as one set, with each failure told on standard
 * error. write_outputs does not check whether an output would replace an input, so
 * output_takes_input has to be asked before it.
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
    // Starts with every bit set and only clears: inputs allowing 0644 and 0600 leave 0600. An
    // empty list leaves 07777.
    mode_t mode = 07777;
    for (const WholeFile* input : inputs) mode &= new_output_mode(input->status);
    return mode;
}

bool write_outputs(const std::vector<Output>& outputs, mode_t mode)
{
    OutputSet set;
    // A failure for which the set gives no reason still gets one message, under the first output's
    // name.
    auto failed = [&set, &outputs] {
        const std::vector<std::string> failures = set.failures();
        if (failures.empty()) report_error("cannot write " + shown_name(outputs.front().path));
        for (const std::string& failure : failures) report_error(failure);
        return false;
    };
    for (const Output& output : outputs)
        if (!set.add(output.path, mode, output.keep)) return failed();
    // Index i in the set matches outputs[i], because the adds ran in this order and a failed one
    // has already returned.
    for (std::size_t i = 0; i < outputs.size(); ++i) set.write(i, outputs[i].bytes);
    if (!set.commit([](const std::string& note) { report_note(note); })) return failed();
    for (const Output& output : outputs) set_normal_attributes(output.path);
    for (const auto& [name, backup] : set.kept()) report_warning("kept " + shown_name(name) + " as " + shown_name(backup));
    return true;
}

} // namespace detag::cli
