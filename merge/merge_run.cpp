#include "merge_run.h"

#include "alignment.h"
#include "carry.h"
#include "command_line.h"
#include "detag/commit.h"
#include "detag/elements.h"
#include "detag/system.h"
#include "memory_limit.h"
#include "program_files.h"
#include "program_messages.h"
#include "translation_report.h"
#include "version.h"

#include <malloc.h>
#include <stdexcept>
#include <sys/stat.h>

namespace detag::merge {

using namespace cli;

namespace {

// Why a document's pair may not give it back (the separation tells whether it does).
constexpr const char* not_exact_reason =
    "its text holds a 0x01 byte, or a CR stands right before a piece of markup while some piece holds a CR";

// A document's pair as the converter writes it, and whether it gives the document back.
using Separation = DocumentPair;

std::string name(const std::string& path) { return shown_name(path); }

std::string count_of(std::int64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

class Merge {
public:
    explicit Merge(const Request& request) : request_(request) {}
    bool run();
    bool written() const { return written_; } // the new pair is in place

private:
    bool sizes_fit();
    bool read_inputs();
    std::optional<Version> separated(const WholeFile& document, Separation& separation);
    bool translation_fits();
    void read_translation();
    std::vector<const WholeFile*> inputs() const { return {&*old_, &*new_, &*translated_text_, &*translated_code_}; }
    bool outputs_are_not_inputs();
    bool write_outputs(const PairBytes& pair);
    void warn_if_not_exact(const Merged& merged, const PairBytes& pair);

    const Request& request_;
    std::string text_name_, code_name_; // NEW's pair
    std::optional<WholeFile> old_, new_, translated_text_, translated_code_;
    Separation old_separation_, new_separation_;
    KeyTable keys_;
    Version old_version_, new_version_;
    ElementPlaces translated_;
    bool written_ = false;
};

// Files too large for the memory the merge may use are refused before they are read.
bool Merge::sizes_fit()
{
    auto size_of = [](const std::string& path) -> std::uint64_t {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    };
    const std::uint64_t old_size = size_of(request_.old_document), new_size = size_of(request_.new_document);
    if (std::optional<std::string> why = too_large(old_size, new_size, usable_memory())) {
        report_error("cannot merge " + name(request_.old_document) + " and " + name(request_.new_document) + ": " + *why);
        return false;
    }
    for (const std::string* path : {&request_.pair_text, &request_.pair_code}) {
        if (size_of(*path) > largest_file) {
            report_error("cannot merge with " + name(*path) + ": it holds " + std::to_string(size_of(*path)) +
                         " bytes, and detag-merge takes files of up to " + std::to_string(largest_file) + " bytes");
            return false;
        }
    }
    return true;
}

bool Merge::read_inputs()
{
    if (!(old_ = read_input(request_.old_document)) || !(new_ = read_input(request_.new_document)))
        return false;
    // The two files of the translation are read under the folder's shared lock, so that
    // they are not those of two runs.
    FolderLock lock(folder_of(request_.pair_text), false, [](const std::string& note) { report_note(note); });
    if (!lock.held()) {
        report_error("cannot read " + name(request_.pair_text) + ": " + lock.refusal());
        return false;
    }
    return (translated_text_ = read_input(request_.pair_text)) && (translated_code_ = read_input(request_.pair_code));
}

// The elements of a document, as places in it. A document whose pair does not give it back
// exactly is taken as that pair reads back, as a translation made of the pair was.
std::optional<Version> Merge::separated(const WholeFile& document, Separation& separation)
{
    {
        ElementPlaces places = document_places(document.bytes, request_.markup, separation.rebuilds_exactly);
        if (separation.rebuilds_exactly) return Version(std::move(places), keys_);
    }
    separation = separate_to_pair(document.bytes, request_.markup);
    std::optional<ElementPlaces> places = pair_places(separation.pair.text, separation.pair.code);
    if (!places) {
        report_error(name(document.path) + " gives a pair that cannot be read back: " + not_exact_reason);
        return std::nullopt;
    }
    return Version(std::move(*places), keys_);
}

// Whether the translation reads as a pair made from OLD. Its elements are only counted
// here: they are held once the alignment is done and the versions' keys are gone.
bool Merge::translation_fits()
{
    const std::string& text = translated_text_->bytes;
    const std::string& code = translated_code_->bytes;
    const std::string pair = name(request_.pair_text) + " and " + name(request_.pair_code);
    std::size_t elements = 0;
    if (!read_pair(text, code, [&elements](const Element&) { ++elements; })) {
        report_error(pair + " do not fit together (" + count_of(count_markers(text), "marker", "markers") +
                     " in the text file, " + count_of(count_crs(code), "CR", "CRs") +
                     " in the code file): a marker deleted or added, or a file saved with other line ends");
        return false;
    }
    const std::int64_t markers = count_markers(text), old_markers = old_version_.elements.completed_pieces();
    const auto pieces = static_cast<std::int64_t>(elements / 2);
    const std::int64_t old_pieces = old_version_.elements.pieces();
    if (markers != old_markers || pieces != old_pieces || elements != old_version_.size()) {
        report_error(pair + " were not made from " + name(request_.old_document) + ": they hold " +
                     count_of(markers, "marker", "markers") + " and " + count_of(pieces, "piece", "pieces") + ", " +
                     name(request_.old_document) + " gives " + count_of(old_markers, "marker", "markers") + " and " +
                     count_of(old_pieces, "piece", "pieces"));
        return false;
    }
    return true;
}

void Merge::read_translation()
{
    std::optional<ElementPlaces> places = pair_places(translated_text_->bytes, translated_code_->bytes);
    if (!places) throw std::logic_error("a translation that was read once cannot be read again");
    translated_ = std::move(*places);
}

// Writing NEW's pair must not take away a file this run reads, under whatever name.
bool Merge::outputs_are_not_inputs()
{
    return !output_takes_input(text_name_, inputs()) && !output_takes_input(code_name_, inputs());
}

// An old pair with other bytes (an earlier merge, say) is kept as a numbered backup. The
// new pair holds bytes of NEW, of the translation and maybe of OLD: it is no more open than
// any of them.
bool Merge::write_outputs(const PairBytes& pair)
{
    return cli::write_outputs({{text_name_, pair.text, KeepOld::with_pair}, {code_name_, pair.code, KeepOld::with_pair}},
                                output_mode(inputs()));
}

void Merge::warn_if_not_exact(const Merged& merged, const PairBytes& pair)
{
    if (!new_separation_.rebuilds_exactly)
        report_warning(name(text_name_) + " will not rebuild " + name(request_.new_document) +
                       " exactly where it is not translated: " + not_exact_reason);
    if (!reads_back_as_merged(pair, merged))
        report_warning(name(text_name_) + " and " + name(code_name_) + " will not rebuild as merged: a carried " +
                       "run ends with a CR right before a piece of markup, which the rebuild takes into the piece");
}

bool Merge::run()
{
    text_name_ = make_file_name(request_.new_document, "ttt");
    code_name_ = make_file_name(request_.new_document, "ccc");
    if (!sizes_fit() || !read_inputs() || !outputs_are_not_inputs()) return false;

    std::optional<Version> old_version = separated(*old_, old_separation_);
    if (!old_version) return false;
    old_version_ = std::move(*old_version);
    std::optional<Version> new_version = separated(*new_, new_separation_);
    if (!new_version) return false;
    new_version_ = std::move(*new_version);
    if (!translation_fits()) return false;

    const Alignment alignment = align(old_version_, new_version_);
    for (Version* v : {&old_version_, &new_version_}) std::vector<Key>().swap(v->keys); // no longer needed
    read_translation();
    const Merged merged{old_version_, new_version_, translated_, alignment};
    {
        PairBytes pair = write_merged_pair(merged);
        if (!write_outputs(pair)) return false;
        written_ = true;
        warn_if_not_exact(merged, pair);
    }

    // The listing can be several times the documents' size: it goes out as it is made.
    stream_output();
    const std::int64_t to_translate =
        list_runs_to_look_at(shown_name(text_name_, 1), merged, [](const std::string& line) { write_output(line); });
    write_output(summary(count_fates(alignment), to_translate));
    return true;
}

} // namespace

int run_merge(int argc, char** argv)
{
    // Large lists come from and go back to the system whole, so that the memory of one
    // step is free for the next.
    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
    Request request;
    Merge merge(request);
    return cli::run_program(argc, argv,
                            {.name = "detag-merge",
                             .parse = [&request](int count, char** args) { return parse_command_line(count, args, request); },
                             .run = [&merge] { return merge.run(); },
                             .written = [&merge] { return merge.written(); },
                             .written_note = "the new pair was written"});
}

} // namespace detag::merge
