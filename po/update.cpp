// detag-po update: the translator's PO file merged with the template of the document's new
// version, and the fuzzy entries whose markup alone changed given their new pieces.
#include "po_run.h"

#include "document.h"
#include "fuzzy_repair.h"
#include "messages.h"
#include "msgmerge_run.h"
#include "po_reader.h"
#include "po_writer.h"
#include "recorded_settings.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace detag::po {

namespace {

// Tells "# " lines from "#:", "#,", "#." and "#|" lines, so that mend_entry can find where the
// translator's own comments end.
bool is_translator_comment(std::string_view line) { return line == "#" || line.substr(0, 2) == "# "; }

// A "#," line without the fuzzy flag; empty when no flag is left.
std::string without_fuzzy(std::string_view line)
{
    std::string flags;
    std::string_view rest = line.substr(2);
    // "#, fuzzy, c-format" loses "fuzzy" and comes back as "#, c-format"; "#, fuzzy" alone comes
    // back empty, and the caller then drops the line.
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view flag = rest.substr(0, comma);
        while (!flag.empty() && flag.front() == ' ') flag.remove_prefix(1);
        while (!flag.empty() && flag.back() == ' ') flag.remove_suffix(1);
        if (!flag.empty() && flag != "fuzzy") flags += (flags.empty() ? "" : ", ") + std::string(flag);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    return flags.empty() ? std::string() : "#, " + flags;
}

// Mends the fuzzy entries of a merged PO file that repair_markup can mend, entry by entry,
// every other byte as msgmerge wrote it.
class Mender {
public:
    // The name, markup and skipped elements are kept as references, so they must outlive the
    // Mender; the readings are moved in and owned.
    Mender(const std::string& po_name, const MarkupChoice& markup, const SkippedElements& skipped, EntryReadings readings)
        : po_name_(po_name), markup_(markup), skipped_(skipped), readings_(std::move(readings))
    {
    }

    // Splits the text into entries at its blank lines. Call it once for each Mender: the output is
    // moved out at the end, while mended() stays readable.
    std::string mend(std::string_view merged)
    {
        std::vector<std::string_view> block;
        for (std::size_t start = 0; start < merged.size();) {
            std::size_t end = merged.find('\n', start);
            // A line keeps its line feed, so joining a block gives back the same bytes; a last
            // line without one runs to the end of the text.
            end = end == std::string_view::npos ? merged.size() : end + 1;
            const std::string_view line = merged.substr(start, end - start);
            start = end;
            if (line == "\n") {
                flush(block);
                out_ += line;
                ++out_lines_;
            } else {
                block.push_back(line);
            }
        }
        // The last entry may have no blank line after it to flush it.
        flush(block);
        return std::move(out_);
    }

    std::size_t mended() const { return mended_; }

private:
    void flush(std::vector<std::string_view>& block)
    {
        std::string text;
        for (std::string_view line : block) text += line;
        block.clear();
        // mend_entry appends to out_ only when it succeeds, so after false the entry can be copied
        // whole without leaving a partial one before it.
        if (!mend_entry(text)) {
            out_ += text;
            out_lines_ += static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        }
    }

    bool mend_entry(const std::string& text)
    {
        // A repair needs the previous msgid, which stands in "#|" lines. An entry without one, at
        // its start or after a line feed, is passed over before the costlier parse.
        if (text.find("\n#|") == std::string::npos && text.rfind("#|", 0) != 0) return false;
        std::vector<std::string> errors;
        PoFile parsed = read_po(text, po_name_, errors);
        // The block is parsed alone, so entry.line counts from the block's own start, as do the
        // keys of previous_msgids below, which reads the same text.
        if (!errors.empty() || parsed.entries.size() != 1) return false;
        PoEntry& entry = parsed.entries.front();
        if (!entry.fuzzy || entry.plural || entry.msgstr.empty()) return false;
        const auto previous = previous_msgids(text);
        auto found = previous.find(entry.line);
        if (found == previous.end()) return false;
        // An entry whose msgid is not among the new document's readings stays fuzzy.
        const auto offered = readings_.find(entry.msgid);
        if (offered == readings_.end()) return false;
        const std::optional<MarkupRepair> repair =
            repair_markup(found->second, entry.msgid, entry.msgstr, markup_, skipped_, offered->second);
        if (!repair) return false;

        const std::string comment = "# " + std::string(repair_comment) + "\n";
        std::string mended;
        // An entry that already carries the repair comment starts as commented, so repeated
        // updates don't pile up copies of it.
        bool commented = text.find(comment) != std::string::npos, in_msgstr = false;
        std::size_t msgid_line = 0;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t lf = text.find('\n', start);
            const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
            std::string_view line(text.data() + start, end - start);
            start = end;
            // The comment goes after the leading translator comments and before the first other
            // line: between "# note" and "#: doc.htm", for instance.
            if (!commented && !is_translator_comment(line)) {
                mended += comment;
                commented = true;
            }
            if (line.substr(0, 6) == "msgstr") in_msgstr = true;
            // Once msgstr begins, the rest of the entry is dropped, continuation lines included,
            // because the repaired msgstr is written after the loop. The "#|" lines go too, as
            // they only serve a fuzzy entry.
            if (in_msgstr || line.substr(0, 2) == "#|") continue;
            if (line.substr(0, 2) == "#,") {
                // The line feed is cut off first, or a final "fuzzy" would not compare equal; it
                // is put back if flags remain.
                std::string flags = without_fuzzy(line.substr(0, line.find('\n')));
                if (!flags.empty()) mended += flags + "\n";
                continue;
            }
            if (line.substr(0, 5) == "msgid" && msgid_line == 0)
                msgid_line = out_lines_ + 1 + static_cast<std::size_t>(std::count(mended.begin(), mended.end(), '\n'));
            mended += line;
            if (line.back() != '\n') mended += '\n';
        }
        mended += quoted_field("msgstr", repair->msgstr);
        report_note(repair_note(po_name_, msgid_line, entry, *repair));
        out_ += mended;
        out_lines_ += static_cast<std::size_t>(std::count(mended.begin(), mended.end(), '\n'));
        ++mended_;
        return true;
    }

    const std::string& po_name_;
    const MarkupChoice& markup_;
    const SkippedElements& skipped_;
    const EntryReadings readings_; // of the new version's segments
    std::string out_;
    // out_lines_ equals the number of line feeds in out_, so every append to out_ must raise it as
    // well.
    std::size_t out_lines_ = 0, mended_ = 0;
};

// Counts from the final text, so mended entries, no longer fuzzy, are among the translated ones.
std::string update_summary(const std::string& name, const std::string& po_text, std::size_t mended)
{
    std::vector<std::string> errors;
    const PoFile po = read_po(po_text, name, errors);
    std::size_t translated = 0, fuzzy = 0;
    for (const PoEntry& entry : po.entries) {
        if (entry.msgstr.empty()) continue;
        ++(entry.fuzzy ? fuzzy : translated);
    }
    // An entry with an empty msgstr lands here even if flagged fuzzy: 10 entries with 6 translated
    // and 1 fuzzy leave 3 untranslated.
    const std::size_t untranslated = po.entries.size() - translated - fuzzy;
    return shown_name(name, 1) + ": " + std::to_string(po.entries.size()) + " entries, " + std::to_string(translated) +
           " translated (" + std::to_string(mended) + " updated through changed markup), " + std::to_string(fuzzy) +
           " fuzzy, " + std::to_string(untranslated) + " untranslated\n";
}

} // namespace

bool run_update(const Request& given)
{
    // A copy, because the settings recorded in the PO header are taken into it. This must come
    // before the document is read, which uses the markup, charset and skipped elements.
    Request request = given;
    const std::optional<WholeFile> po_file = cli::read_input(request.translation);
    if (!po_file) return false;
    std::vector<std::string> errors;
    const PoFile po = read_po(po_file->bytes, request.translation, errors);
    if (errors.empty()) take_recorded_settings(po.header, request, errors);
    std::vector<std::unique_ptr<Document>> documents;
    if (errors.empty()) {
        documents.push_back(read_document(request.documents.front(), request.markup, request.charset, request.skipped));
        if (!documents.back()) return false;
        charset_fits_record(po.header, *documents.back(), request.translation, errors);
    }
    // Errors are gathered and reported together, with their count, before anything is merged or
    // written.
    if (!errors.empty()) {
        for (const std::string& error : errors) report_error(error);
        report_error("nothing written: " + std::to_string(errors.size()) + (errors.size() == 1 ? " error" : " errors"));
        return false;
    }
    if (cli::output_takes_input(request.translation, {&documents.front()->file})) return false;

    std::size_t entries = 0, segments = 0;
    const std::string pot = make_template(request, documents, entries, segments);
    const std::optional<std::string> merged = merge_with_msgmerge(request.translation, pot);
    if (!merged) return false;
    // The readings come from the same document as the template, so their msgids can be looked up
    // for the merged entries.
    Mender mender(request.translation, request.markup, request.skipped, entry_readings(*documents.front()));
    const std::string updated = mender.mend(*merged);
    // The PO file holds the translator's work and the document's text: it is no more open
    // than either. The old file is kept as a numbered backup.
    if (!cli::write_outputs({{request.translation, updated, KeepOld::if_different}},
                            cli::output_mode({&*po_file, &documents.front()->file})))
        return false;
    // The summary is given only once the new file is in place.
    write_output(update_summary(request.translation, updated, mender.mended()));
    return true;
}

} // namespace detag::po
