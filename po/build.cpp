// detag-po build: the translated document, from the document and its PO file.
#include "po_run.h"

#include "document.h"
#include "fuzzy_repair.h"
#include "messages.h"
#include "page_language.h"
#include "po_reader.h"
#include "recorded_settings.h"
#include "segments.h"
#include "text_forms.h"
#include "translation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <unordered_set>

namespace detag::po {

namespace {

constexpr std::size_t shown_words_length = 40;
constexpr std::size_t piece_size = 1 << 20; // what the page is handed over in
constexpr std::size_t po_piece_size = 1 << 18; // what the PO file is read in

// The first words of an entry, for a message.
std::string first_words(const std::string& msgid) { return shown_text(msgid, shown_words_length); }

// A language as the header's Language names it: de, pt_BR, sr@latin, zh-Hant.
bool is_language_tag(std::string_view language)
{
    // Neither "/" nor "." passes, so a language taken into the output's name adds one plain part
    // to it and no directory.
    return !language.empty() && std::all_of(language.begin(), language.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '@';
    });
}

// page.html with the language de: page.de.html.
std::string translated_name(const std::string& document, const std::string& language)
{
    const std::size_t slash = document.rfind('/');
    const std::size_t dot = document.rfind('.');
    // A dot counts as the start of an extension only when it stands at least two characters past
    // the last slash. For "a.b/page" the slash is at 3 and the dot at 1, which gives
    // "a.b/page.de"; for "docs/.profile" they are at 4 and 5, which gives "docs/.profile.de".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash + 2)) return document + "." + language;
    return document.substr(0, dot) + "." + language + document.substr(dot);
}

std::string format_percent(double percent)
{
    char text[32];
    // %g drops trailing zeros: 80 gives "80" and 66.5 gives "66.5".
    std::snprintf(text, sizeof text, "%g", percent);
    return text;
}

class Build {
public:
    explicit Build(Request request) : request_(std::move(request)) {}
    bool run();

private:
    bool read_inputs();
    void index_entries();
    bool check_header();
    void take_page_language();
    bool write_translated_document(const std::function<void(std::string_view)>& put);
    void read_and_place_segments();
    void take_segment(Segment&& segment, std::string text);
    void place_attribute_value(const Segment& segment, const PoEntry& entry);
    void place_held_text();
    void write_document_bytes(std::string_view range);
    void write_up_to(const char* to);
    void hand_over();
    void gather_faults();
    void count_entries();
    void warn_of_unmatched();
    bool enough_translated();

    Request request_; // with the markup and charset the PO header records
    std::unique_ptr<Document> document_;
    std::optional<WholeFile> po_bytes_;
    PoFile po_;
    std::vector<std::string> errors_;
    std::vector<bool> offered_;            // by the PO file's entries: whether a segment's text is its msgid
    std::vector<bool> usable_;             // by the PO file's entries, once offered: whether its translation can be used
    std::unordered_set<std::string> unknown_; // the document's entry texts that no entry has
    std::size_t offered_count_ = 0;        // the document's entry texts, each counted once
    std::size_t next_entry_ = 0;           // the entry after the furthest one a segment found
    std::size_t translated_ = 0, fuzzy_unused_ = 0;
    std::size_t placed_ = 0; // translations put in the document, attribute values included
    std::optional<std::string> page_language_; // the lang an HTML page takes

    // The page as it is made, one segment at a time as the document's reading gives them.
    // Only the segments whose translation can be used (faults aside) come to be placed; the
    // others are written as the document holds them, with the bytes around them.
    struct TranslatedValue {
        std::string_view value; // the attribute value in the document
        std::string bytes;      // what replaces it
    };
    const std::function<void(std::string_view)>* put_ = nullptr;
    std::string out_;              // what is not yet given to put_
    const char* copied_to_ = nullptr; // the document's bytes before it are in out_ or given
    bool any_usable_ = false;      // whether a segment's translation can be used
    bool holding_ = false;         // out_ is held: a UTF-16 or UTF-32 page, or a head without its lang yet
    std::size_t next_look_ = 4096; // at what held size to look for the <html> tag again
    // A text segment comes before the attribute values inside its pieces: it is held until
    // they are in (until a segment after it comes, or the end).
    std::optional<Segment> held_text_;
    const PoEntry* held_entry_ = nullptr;
    // The translated attribute values not yet written, in document order: inside the held
    // text segment or after the bytes written.
    std::deque<TranslatedValue> attributes_;
    // The faults, reported as a reading of every attribute value first and then of every
    // text would list them: an entry's first faulty attribute value, else its first faulty
    // text. An entry with faults is placed no more.
    struct EntryFaults {
        const PoEntry* entry;
        std::vector<std::string> faults;
    };
    std::vector<EntryFaults> attribute_faults_, text_faults_;
    std::unordered_set<const PoEntry*> attribute_faulty_, text_faulty_;
};

bool Build::read_inputs()
{
    const PoReading reading{.keep_references = false, .document = request_.documents.front(), .keep_unplaced_msgstr = request_.use_fuzzy};
    if (request_.use_fuzzy) {
        // The fuzzy entries' repair reads their lines again: the file is held.
        if (!(po_bytes_ = cli::read_input(request_.translation))) return false;
        po_ = read_po(po_bytes_->bytes, request_.translation, errors_, reading);
    } else {
        // Read a piece at a time into entries: the file's bytes are never held whole.
        PoPieceReader reader(request_.translation, errors_, reading);
        if (!(po_bytes_ = cli::read_input_in_pieces(
                  request_.translation, po_piece_size, [&reader](std::string_view piece) { reader.add(piece); },
                  [&reader](const struct stat& st) { reader.expect_file_size(static_cast<std::size_t>(st.st_size)); }))) {
            errors_.clear(); // of a reading cut short, which is no reading of the file
            return false;
        }
        po_ = reader.finish();
    }
    if (!take_recorded_settings(po_.header, request_, errors_)) {
        for (const std::string& error : errors_) report_error(error);
        return false;
    }
    // From here on only the file's name and status count, but for the fuzzy entries' repair.
    index_entries();
    const std::string& path = request_.documents.front();
    if (!request_.use_fuzzy) {
        // The segments are read as the page is made.
        document_ = opened_document(path, request_.markup, request_.charset);
        return document_ != nullptr;
    }
    // The fuzzy entries' repair reads every segment's entry text first.
    document_ = read_document(path, request_.markup, request_.charset, request_.skipped, true);
    if (!document_) return false;
    repair_fuzzy_entries(po_, po_bytes_->bytes, request_.translation, request_.markup, request_.skipped,
                         entry_readings(*document_));
    std::string().swap(po_bytes_->bytes);
    return true;
}

// The segments' entries are looked up in the reader's table, by their msgids.
void Build::index_entries()
{
    offered_.assign(po_.entries.size(), false);
    usable_.assign(po_.entries.size(), false);
}

bool Build::check_header()
{
    const std::string& name = request_.translation;
    const std::string content_type = header_field(po_.header, "Content-Type").value_or("");
    const std::size_t po_charset = content_type.find("charset=");
    if (po_charset != std::string::npos) {
        // Skips the 8 characters of "charset=".
        const std::string value = normalized_charset_name(content_type.substr(po_charset + 8));
        // CHARSET is the placeholder that gettext templates carry until someone fills it in, and
        // ASCII is a subset of UTF-8, so both can be read as UTF-8. A header without a charset is
        // let through as well.
        if (value != "UTF-8" && value != "CHARSET" && value != "ASCII")
            errors_.push_back(name + ": the PO file is in " + shown_text(content_type.substr(po_charset + 8), 40) +
                              "; detag-po reads PO files in UTF-8 (msgconv --to-code=UTF-8 converts it)");
    }
    charset_fits_record(po_.header, *document_, name, errors_);
    return errors_.empty();
}

// The language an HTML page is built in: the header's Language as a BCP 47 tag; none when
// the header gives none, with --keep-lang, and in other markups, which name no language.
void Build::take_page_language()
{
    const std::string language = header_field(po_.header, "Language").value_or("");
    if (request_.keep_lang || request_.markup.kind != MarkupKind::html || language.empty()) return;
    page_language_ = language_tag(language);
    if (!request_.output && !is_language_tag(language)) return; // the output's name has said so
    if (!page_language_)
        errors_.push_back(request_.translation + ": the header's Language '" + shown_text(language, 40) +
                          "' names no language for the page's lang (ll, ll_CC, ll@latin as gettext names them): "
                          "correct it, or build with --keep-lang");
}

// Gives `put` the document with every usable translation in place, piece by piece as it is
// made; faults go to errors_. What is given before a fault is found is no page: the caller
// puts nothing in place then. A UTF-16 or UTF-32 page is converted whole, and the head of a
// page that takes a lang is held back until its <html> tag is in it.
bool Build::write_translated_document(const std::function<void(std::string_view)>& put)
{
    put_ = &put;
    copied_to_ = document_->text.data();
    holding_ = document_->wide_charset.has_value();
    out_.reserve(holding_ ? document_->text.size() + document_->text.size() / 4 : piece_size + piece_size / 4);
    read_and_place_segments();
    place_held_text();
    write_up_to(document_->text.data() + document_->text.size());
    gather_faults();
    // A page that takes no translation is still in its own language, and stays as it is.
    if (holding_ && page_language_ && placed_ > 0) out_ = with_page_language(std::move(out_), *page_language_);
    const std::optional<std::string> written = written_back(*document_, std::move(out_));
    if (!written) return false;
    put(*written);
    return true;
}

// Each segment's entry is looked up as the segment is read, by its entry text made then and
// let go; with --use-fuzzy the segments were read before, for the fuzzy entries' repair.
void Build::read_and_place_segments()
{
    if (!request_.use_fuzzy) {
        // No line is asked for: the page's lines are not counted.
        const Charset& charset = document_->charset;
        read_segments(document_->text, request_.markup, charset, request_.skipped, [this, &charset](Segment&& segment) {
            std::string text = entry_text(segment, request_.markup.kind, charset);
            take_segment(std::move(segment), std::move(text));
        });
        return;
    }
    for (std::size_t i = 0; i < document_->segments.size(); ++i)
        take_segment(std::move(document_->segments[i]), std::move(document_->entries[i]));
    Segments().swap(document_->segments);
    std::vector<std::string>().swap(document_->entries);
}

// A segment's entry, looked up once by its entry text and told usable once; the texts no
// entry has are kept, to count the document's entries. A segment whose entry is usable is
// placed.
void Build::take_segment(Segment&& segment, std::string text)
{
    // The page's segments come in the order of the entries of the template made of it, but
    // for the texts met before: the entry after the furthest one found is tried first, in
    // memory beside it, before a look-up in the table (whose slot and entry are each a
    // cache miss away).
    std::optional<std::size_t> found;
    if (next_entry_ < po_.entries.size() && !po_.entries[next_entry_].context && po_.entries[next_entry_].msgid == text)
        found = next_entry_;
    else
        found = po_.index.find(po_.entries, text);
    if (found && *found >= next_entry_) next_entry_ = *found + 1;
    if (!found) {
        offered_count_ += unknown_.insert(std::move(text)).second;
        return;
    }
    const std::size_t index = *found;
    const PoEntry& entry = po_.entries[index];
    if (!offered_[index]) {
        offered_[index] = true;
        ++offered_count_;
        usable_[index] = !entry.plural && !entry.msgstr.empty() && (!entry.fuzzy || request_.use_fuzzy) &&
                         entry.msgstr != entry.msgid;
    }
    if (!usable_[index]) return;
    if (!any_usable_) {
        // The page takes a translation (or, with a fault, is not written): its head waits for
        // its lang. Nothing of it was written before.
        any_usable_ = true;
        if (page_language_ && !holding_) {
            holding_ = true;
            out_.reserve(document_->text.size() + document_->text.size() / 4);
        }
    }
    if (held_text_ && segment.core.data() >= held_text_->core.data() + held_text_->core.size()) place_held_text();
    if (segment.quote) {
        place_attribute_value(segment, entry);
        return;
    }
    held_text_ = std::move(segment);
    held_entry_ = &entry;
}

// An attribute value's translation, written in its place wherever the piece that holds it is.
void Build::place_attribute_value(const Segment& segment, const PoEntry& entry)
{
    if (attribute_faulty_.count(&entry)) return;
    const std::string_view bytes = document_->text;
    std::string translated;
    std::vector<std::string> faults;
    const Placement placement{bytes, line_end_of(segment.core, bytes), request_.markup, document_->charset, {},
                              request_.skipped};
    if (place_attribute(entry.msgstr, placement, translated, faults)) {
        attributes_.push_back({segment.core, std::move(translated)});
        ++placed_;
    }
    if (faults.empty()) return;
    attribute_faulty_.insert(&entry);
    attribute_faults_.push_back({&entry, std::move(faults)});
}

// The held text segment, with the document's bytes before it.
void Build::place_held_text()
{
    if (!held_text_) return;
    const Segment segment = std::move(*held_text_);
    held_text_.reset();
    const PoEntry* entry = held_entry_;
    if (attribute_faulty_.count(entry) || text_faulty_.count(entry)) entry = nullptr;
    write_up_to(segment.core.data());
    copied_to_ = segment.core.data() + segment.core.size();
    const std::string_view bytes = document_->text;
    std::vector<std::string> faults;
    const Placement placement{bytes, line_end_of(segment.core, bytes), request_.markup, document_->charset,
                              [this](std::string_view piece) { write_document_bytes(piece); }, request_.skipped};
    if (entry && place_translation(segment, entry->msgstr, placement, out_, faults))
        ++placed_;
    else
        write_document_bytes(segment.core);
    if (!faults.empty()) {
        text_faulty_.insert(entry);
        text_faults_.push_back({entry, std::move(faults)});
    }
    while (!attributes_.empty() && attributes_.front().value.data() < copied_to_) attributes_.pop_front();
    hand_over();
}

// Appends the document's bytes of `range`, with the translated attribute values in it.
void Build::write_document_bytes(std::string_view range)
{
    auto attribute = std::lower_bound(attributes_.begin(), attributes_.end(), range.data(),
                                      [](const TranslatedValue& v, const char* at) { return v.value.data() < at; });
    const char* end = range.data() + range.size();
    for (const char* at = range.data(); at < end;) {
        if (attribute == attributes_.end() || attribute->value.data() >= end) {
            out_.append(at, end);
            break;
        }
        out_.append(at, attribute->value.data());
        out_ += attribute->bytes;
        at = attribute->value.data() + attribute->value.size();
        ++attribute;
    }
}

// The document's bytes up to `to`, handed over a piece at a time: between two translated
// segments may stand the whole page. A piece ends outside the translated attribute values,
// each of which is replaced whole.
void Build::write_up_to(const char* to)
{
    while (static_cast<std::size_t>(to - copied_to_) > piece_size) {
        const char* cut = copied_to_ + piece_size;
        auto after = std::upper_bound(attributes_.begin(), attributes_.end(), cut,
                                      [](const char* at, const TranslatedValue& v) { return at < v.value.data(); });
        if (after != attributes_.begin() && cut < std::prev(after)->value.data() + std::prev(after)->value.size())
            cut = std::prev(after)->value.data() + std::prev(after)->value.size();
        write_document_bytes(std::string_view(copied_to_, static_cast<std::size_t>(cut - copied_to_)));
        copied_to_ = cut;
        while (!attributes_.empty() && attributes_.front().value.data() < copied_to_) attributes_.pop_front();
        hand_over();
    }
    write_document_bytes(std::string_view(copied_to_, static_cast<std::size_t>(to - copied_to_)));
    copied_to_ = to;
}

// Gives put_ what is made, a megabyte at a time, unless it is held.
void Build::hand_over()
{
    if (holding_ && out_.size() >= next_look_ && !document_->wide_charset) {
        holding_ = !with_page_language_in_head(out_, *page_language_);
        next_look_ = out_.size() * 2; // looked at again each time it doubles: once over the page
    }
    if (holding_ || out_.size() < piece_size) return;
    (*put_)(out_);
    out_.clear();
}

// The faults in the order of a reading of every attribute value first, then of every text.
void Build::gather_faults()
{
    auto add = [this](const EntryFaults& found) {
        for (const std::string& fault : found.faults)
            errors_.push_back(request_.translation + ":" + std::to_string(found.entry->line) + ": the translation of '" +
                              first_words(found.entry->msgid) + "' " + fault);
    };
    for (const EntryFaults& found : attribute_faults_) add(found);
    for (const EntryFaults& found : text_faults_)
        if (!attribute_faulty_.count(found.entry)) add(found);
}

void Build::count_entries()
{
    for (std::size_t i = 0; i < po_.entries.size(); ++i) {
        const PoEntry& entry = po_.entries[i];
        if (!offered_[i] || entry.plural || (entry.msgstr.empty() && !entry.msgstr_dropped)) continue;
        if (entry.fuzzy && !request_.use_fuzzy)
            ++fuzzy_unused_;
        else
            ++translated_;
    }
}

// Entries made for this document (all, when none names it) that match no segment.
void Build::warn_of_unmatched()
{
    const std::string& path = request_.documents.front();
    bool any_names_document = false;
    for (const PoEntry& entry : po_.entries) any_names_document = any_names_document || entry.names_document;
    std::size_t unmatched = 0;
    for (std::size_t i = 0; i < po_.entries.size(); ++i) {
        const PoEntry& entry = po_.entries[i];
        if ((!any_names_document || entry.names_document) && !entry.context && !offered_[i]) ++unmatched;
    }
    if (unmatched == 0) return;
    std::string text = std::to_string(unmatched) + (unmatched == 1 ? " entry" : " entries") + " of " +
                       shown_name(request_.translation) + (unmatched == 1 ? " matches" : " match") + " no text of " + shown_name(path);
    if (!any_names_document && !po_.entries.empty()) {
        const bool any_references = std::any_of(po_.entries.begin(), po_.entries.end(),
                                                [](const PoEntry& entry) { return entry.has_references; });
        text += any_references ? "; its references name other documents"
                               : "; its entries have no references (#:) to tell which document they are of";
    }
    report_warning(text);
}

bool Build::enough_translated()
{
    const std::size_t total = offered_count_;
    if (total == 0 || static_cast<double>(translated_) * 100 >= request_.keep_percent * static_cast<double>(total))
        return true;
    report_error(std::to_string(translated_ * 100 / total) + " % of the entries are translated, less than --keep " +
                 format_percent(request_.keep_percent) + ": nothing written");
    return false;
}

bool Build::run()
{
    if (!read_inputs()) return false;
    check_header();
    std::string output = request_.output.value_or("");
    if (!request_.output) {
        const std::string language = header_field(po_.header, "Language").value_or("");
        if (language.empty())
            errors_.push_back(request_.translation + ": the header gives no Language to name the output: give its name with -o");
        else if (!is_language_tag(language))
            errors_.push_back(request_.translation + ": the header's Language '" + shown_text(language, 40) +
                              "' is no language tag (letters, digits, '_', '-' and '@'): give the output's name with -o");
        else
            output = translated_name(request_.documents.front(), language);
    }
    take_page_language();
    if (!errors_.empty()) {
        for (const std::string& error : errors_) report_error(error);
        return false;
    }
    if (cli::output_takes_input(output, {&document_->file, &*po_bytes_})) return false;

    // The page holds the document's bytes and the translation's: it is no more open than
    // either. It is written as it is made, and put in place whole once it has no fault.
    auto make = [this](const std::function<void(std::string_view)>& put) {
        if (!write_translated_document(put)) return false;
        count_entries();
        warn_of_unmatched();
        if (!errors_.empty()) {
            for (const std::string& error : errors_) report_error(error);
            report_error("nothing written: " + std::to_string(errors_.size()) + (errors_.size() == 1 ? " error" : " errors"));
            return false;
        }
        return enough_translated();
    };
    if (!cli::write_output_in_pieces({output, {}, KeepOld::if_different}, cli::output_mode({&document_->file, &*po_bytes_}),
                                     make))
        return false;
    // The summary only once the page is written: a build that writes nothing says so alone.
    const std::size_t total = offered_count_;
    const std::size_t percent = total == 0 ? 100 : translated_ * 100 / total;
    write_output(std::to_string(translated_) + " of " + std::to_string(total) + " entries translated (" +
                 std::to_string(percent) + " %), " + std::to_string(fuzzy_unused_) + " fuzzy not used\n");
    return true;
}

} // namespace

// Build works on its own copy, so the settings taken from the PO header do not change the caller's
// request.
bool run_build(const Request& request) { return Build(request).run(); }

} // namespace detag::po
