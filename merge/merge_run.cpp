#include "merge_run.h"

#include "alignment.h"
#include "carry.h"
#include "command_line.h"
#include "detag/commit.h"
#include "detag/elements.h"
#include "detag/system.h"
#include "input_files.h"
#include "program_output.h"
#include "translation_report.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace detag::merge {

namespace {

// Why a document's pair may not give it back (the separation tells whether it does).
constexpr const char* not_exact_reason =
    "its text holds a 0x01 byte, or a CR stands right before a piece of markup while some piece holds a CR";

// A document's pair as the converter writes it, and whether it gives the document back.
using Separation = DocumentPair;

std::string name(const std::string& path) { return shown_name(path, 2); }

std::optional<InputFile> read_or_report(const std::string& path)
{
    std::string reason;
    std::optional<InputFile> file = read_input(path, reason);
    if (!file) report_error("cannot read " + name(path) + ": " + reason);
    return file;
}

std::string count_of(std::int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

class Merge {
public:
    explicit Merge(const Request& request) : request_(request) {}
    bool run();

private:
    bool read_inputs();
    std::optional<Elements> separated(const InputFile& document, Separation& separation);
    bool read_translation();
    bool outputs_are_not_inputs();
    bool write_outputs(const PairBytes& pair);
    void warn_if_not_exact(const Elements& merged, const PairBytes& pair);

    const Request& request_;
    std::string text_name_, code_name_; // NEW's pair
    std::optional<InputFile> old_, new_, translated_text_, translated_code_;
    Separation old_separation_, new_separation_;
    Elements old_elements_, new_elements_, translated_;
};

bool Merge::read_inputs()
{
    if (!(old_ = read_or_report(request_.old_document)) || !(new_ = read_or_report(request_.new_document)))
        return false;
    // The two files of the translation are read under the folder's shared lock, so that
    // they are not those of two runs.
    FolderLock lock(folder_of(request_.pair_text), false, [](const std::string& note) { report_note(note); });
    if (!lock.held()) {
        report_error("cannot read " + name(request_.pair_text) + ": " + lock.refusal());
        return false;
    }
    return (translated_text_ = read_or_report(request_.pair_text)) &&
           (translated_code_ = read_or_report(request_.pair_code));
}

// The elements of a document, as its pair reads back.
std::optional<Elements> Merge::separated(const InputFile& document, Separation& separation)
{
    separation = separate_to_pair(document.bytes, request_.markup);
    std::optional<Elements> elements = read_pair(separation.pair.text, separation.pair.code);
    if (!elements)
        report_error(name(document.path) + " gives a pair that cannot be read back: " + not_exact_reason);
    return elements;
}

bool Merge::read_translation()
{
    const std::string& text = translated_text_->bytes;
    const std::string& code = translated_code_->bytes;
    const std::string pair = name(request_.pair_text) + " and " + name(request_.pair_code);
    std::optional<Elements> elements = read_pair(text, code);
    if (!elements) {
        report_error(pair + " do not fit together (" + count_of(count_markers(text), "marker", "markers") +
                     " in the text file, " + count_of(count_crs(code), "CR", "CRs") +
                     " in the code file): a marker deleted or added, or a file saved with other line ends");
        return false;
    }
    const std::int64_t markers = count_markers(text), old_markers = count_markers(old_separation_.pair.text);
    const std::int64_t pieces = count_pieces(*elements), old_pieces = count_pieces(old_elements_);
    if (markers != old_markers || pieces != old_pieces) {
        report_error(pair + " were not made from " + name(request_.old_document) + ": they hold " +
                     count_of(markers, "marker", "markers") + " and " + count_of(pieces, "piece", "pieces") + ", " +
                     name(request_.old_document) + " gives " + count_of(old_markers, "marker", "markers") + " and " +
                     count_of(old_pieces, "piece", "pieces"));
        return false;
    }
    translated_ = std::move(*elements);
    return true;
}

// Writing NEW's pair must not take away a file this run reads, under whatever name.
bool Merge::outputs_are_not_inputs()
{
    for (const std::string* output : {&text_name_, &code_name_}) {
        for (const std::optional<InputFile>* input : {&old_, &new_, &translated_text_, &translated_code_}) {
            if (output_takes_file(*output, (*input)->status, (*input)->path)) {
                report_error(name(*output) + " would replace " + name((*input)->path) + ", which this merge reads");
                return false;
            }
        }
    }
    return true;
}

bool Merge::write_outputs(const PairBytes& pair)
{
    OutputSet outputs;
    auto failed = [&outputs] {
        for (const std::string& failure : outputs.failures()) report_error(failure);
        return false;
    };
    // An old pair with other bytes (an earlier merge, say) is kept as a numbered backup. The
    // new pair is no more open than the translation it carries.
    const mode_t mode = new_output_mode(translated_text_->status) & new_output_mode(translated_code_->status);
    if (!outputs.add(text_name_, mode, KeepOld::with_pair) || !outputs.add(code_name_, mode, KeepOld::with_pair))
        return failed();
    outputs.write(0, pair.text);
    outputs.write(1, pair.code);
    if (!outputs.commit([](const std::string& note) { report_note(note); })) return failed();
    set_normal_attributes(text_name_);
    set_normal_attributes(code_name_);
    for (const auto& [path, backup] : outputs.kept()) report_warning("kept " + name(path) + " as " + name(backup));
    return true;
}

void Merge::warn_if_not_exact(const Elements& merged, const PairBytes& pair)
{
    if (!new_separation_.rebuilds_exactly)
        report_warning(name(text_name_) + " will not rebuild " + name(request_.new_document) +
                       " exactly where it is not translated: " + not_exact_reason);
    std::optional<Elements> read_back = read_pair(pair.text, pair.code);
    if (!read_back || *read_back != merged)
        report_warning(name(text_name_) + " and " + name(code_name_) + " will not rebuild as merged: a carried " +
                       "run ends with a CR right before a piece of markup, which the rebuild takes into the piece");
}

bool Merge::run()
{
    text_name_ = make_file_name(request_.new_document, "ttt");
    code_name_ = make_file_name(request_.new_document, "ccc");
    if (!read_inputs() || !outputs_are_not_inputs()) return false;

    std::optional<Elements> old_elements = separated(*old_, old_separation_);
    if (!old_elements) return false;
    old_elements_ = std::move(*old_elements);
    std::optional<Elements> new_elements = separated(*new_, new_separation_);
    if (!new_elements) return false;
    new_elements_ = std::move(*new_elements);
    if (!read_translation()) return false;

    Alignment alignment = align(old_elements_, new_elements_);
    Elements merged = carry_translation(translated_, new_elements_, alignment);
    PairBytes pair = write_pair(merged);
    if (!write_outputs(pair)) return false;

    std::int64_t listed = 0;
    write_output(runs_to_translate(shown_name(text_name_), merged, alignment, listed));
    write_output(summary(count_fates(new_elements_, alignment), listed));
    warn_if_not_exact(merged, pair);
    return true;
}

} // namespace

int run_merge(int argc, char** argv)
{
    open_missing_std_descriptors();
    std::signal(SIGPIPE, SIG_IGN); // a reader that went away is a failed write, not the end
    std::signal(SIGXFSZ, SIG_IGN); // a file size limit is a failed write too

    Request request;
    switch (parse_command_line(argc, argv, request)) {
    case Parsed::done: return flush_output() ? 0 : 1;
    case Parsed::usage_error: return 2;
    case Parsed::run: break;
    }
    int status = 1;
    try {
        status = Merge(request).run() ? 0 : 1;
    } catch (const std::bad_alloc&) {
        report_error("there is not enough memory for this merge: nothing was replaced");
    } catch (const std::length_error&) {
        report_error("a file is too large to be merged in memory: nothing was replaced");
    }
    if (!flush_output()) {
        report_error(std::string("cannot write the report to standard output: ") + std::strerror(errno));
        status = 1;
    }
    return status;
}

} // namespace detag::merge
