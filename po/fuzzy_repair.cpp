#include "fuzzy_repair.h"

#include "document.h"
#include "messages.h"
#include "piece_kind.h"
#include "text_forms.h"
#include "translation.h"

#include <algorithm>
#include <map>

namespace detag::po {

namespace {

constexpr std::size_t shown_length = 60;

std::string shown(std::string_view text) { return shown_text(text, shown_length); }

// Whether two pieces at the same place are the same piece of markup: the same element,
// opening or closing alike. IPF symbols and comments read as text, so only the same bytes do.
bool same_element(std::string_view a, std::string_view b, MarkupKind kind)
{
    const PieceInfo x = classify_piece(a, kind), y = classify_piece(b, kind);
    if (x.role != y.role || x.name != y.name || x.closing != y.closing) return false;
    return (x.role != PieceRole::symbol && x.role != PieceRole::comment) || collapsed(a) == collapsed(b);
}

bool is_symbol(std::string_view piece, MarkupKind kind) { return classify_piece(piece, kind).role == PieceRole::symbol; }

// The repair in one reading of the msgid. An attribute value is text alone: its pieces are
// no markup, and a change in them is a change of the text.
std::optional<MarkupRepair> repair_in(std::string_view previous, std::string_view msgid, std::string_view msgstr,
                                      const MarkupChoice& markup, const SkippedElements& skipped, const EntryReading& reading)
{
    if (reading.attribute) return std::nullopt;
    // Read as build reads a translation in the segment (in HTML through the HTML tokenizer,
    // in the segment's state).
    auto parts = [&](std::string_view text) {
        return translation_parts(text, markup, reading.state, reading.state_element, skipped);
    };
    const std::vector<TranslationPart> before = parts(previous);
    const std::vector<TranslationPart> after = parts(msgid);
    if (before.size() != after.size()) return std::nullopt;
    MarkupRepair repair;
    std::map<std::string, std::string> new_form;  // old piece -> new piece
    std::map<std::string, std::size_t> old_count; // the old pieces, as many as the msgid holds
    for (std::size_t i = 0; i < before.size(); ++i) {
        const TranslationPart& a = before[i];
        const TranslationPart& b = after[i];
        if (a.is_text != b.is_text || a.cut_off || b.cut_off) return std::nullopt;
        if (a.is_text) {
            if (a.bytes != b.bytes) return std::nullopt;
            continue;
        }
        if (!same_element(a.bytes, b.bytes, markup.kind)) return std::nullopt;
        std::string from = collapsed(a.bytes), to = collapsed(b.bytes);
        if (is_symbol(a.bytes, markup.kind)) continue;
        ++old_count[from];
        auto [at, fresh] = new_form.try_emplace(from, to);
        if (at->second != to) return std::nullopt; // one old piece, two new ones: which is which?
        if (fresh && from != to) repair.changes.push_back({from, to});
    }
    if (repair.changes.empty()) return std::nullopt;

    // The translation's pieces, each in its new form; the text between them as it stands.
    std::size_t copied = 0;
    for (const TranslationPart& e : parts(msgstr)) {
        if (e.is_text || is_symbol(e.bytes, markup.kind)) continue;
        if (e.cut_off) return std::nullopt;
        auto found = new_form.find(collapsed(e.bytes));
        if (found == new_form.end() || old_count[found->first]-- == 0) return std::nullopt;
        const auto at = static_cast<std::size_t>(e.bytes.data() - msgstr.data());
        repair.msgstr.append(msgstr.substr(copied, at - copied));
        repair.msgstr += found->second;
        copied = at + e.bytes.size();
    }
    for (const auto& [piece, left] : old_count)
        if (left != 0) return std::nullopt; // the translation lacks a piece: the translator's to mend
    repair.msgstr.append(msgstr.substr(copied));
    return repair;
}

} // namespace

EntryReadings entry_readings(const Document& document)
{
    EntryReadings readings;
    for (std::size_t i = 0; i < document.segments.size(); ++i) {
        const Segment& segment = document.segments[i];
        const EntryReading reading{segment.quote != 0, segment.state, segment.state_element};
        std::vector<EntryReading>& known = readings[document.entries[i]];
        if (std::find(known.begin(), known.end(), reading) == known.end()) known.push_back(reading);
    }
    return readings;
}

std::optional<MarkupRepair> repair_markup(std::string_view previous, std::string_view msgid, std::string_view msgstr,
                                          const MarkupChoice& markup, const SkippedElements& skipped,
                                          const std::vector<EntryReading>& readings)
{
    std::optional<MarkupRepair> repair;
    for (const EntryReading& reading : readings) {
        std::optional<MarkupRepair> here = repair_in(previous, msgid, msgstr, markup, skipped, reading);
        if (!here || (repair && *repair != *here)) return std::nullopt;
        repair = std::move(here);
    }
    return repair;
}

std::unordered_map<std::size_t, std::string> previous_msgids(std::string_view po_bytes)
{
    std::unordered_map<std::size_t, std::string> previous;
    std::string fields; // the #| lines of the entry being read, without their mark
    bool in_msgid = false;
    std::size_t number = 1;
    for (std::size_t start = 0; start < po_bytes.size(); ++number) {
        std::size_t end = po_bytes.find('\n', start);
        if (end == std::string_view::npos) end = po_bytes.size();
        std::string_view line = po_bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 2) == "#|") {
            std::string_view field = line.substr(2);
            while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
            // Only the msgid and its continuation lines: not msgctxt, not msgid_plural.
            if (field.substr(0, 6) == "msgid " || field.substr(0, 6) == "msgid\"") in_msgid = true;
            else if (field.empty() || field.front() != '"') in_msgid = false;
            if (in_msgid) fields.append(field).append("\n");
            continue;
        }
        if (line.substr(0, 5) == "msgid" && !fields.empty()) {
            std::vector<std::string> errors;
            const PoFile parsed = read_po(fields + "msgstr \"\"\n", "", errors);
            if (errors.empty() && parsed.entries.size() == 1) previous.emplace(number, parsed.entries.front().msgid);
        }
        if (line.empty() || line.substr(0, 5) == "msgid") {
            fields.clear();
            in_msgid = false;
        }
    }
    return previous;
}

std::string repair_note(const std::string& po_name, std::size_t line, const PoEntry& entry, const MarkupRepair& repair)
{
    std::string note = shown_name(po_name) + ":" + std::to_string(line) + ": '" + shown(entry.msgid) +
                       "' updated through changed markup:";
    for (std::size_t i = 0; i < repair.changes.size(); ++i) {
        const ShownDifference difference = shown_difference(repair.changes[i].from, repair.changes[i].to, shown_length);
        note += (i == 0 ? " " : ", ") + difference.from + " to " + difference.to;
    }
    return note;
}

void repair_fuzzy_entries(PoFile& po, std::string_view po_bytes, const std::string& po_name, const MarkupChoice& markup,
                          const SkippedElements& skipped, const EntryReadings& readings)
{
    std::unordered_map<std::size_t, std::string> previous;
    bool read = false;
    for (PoEntry& entry : po.entries) {
        if (!entry.fuzzy || entry.plural || entry.msgstr.empty()) continue;
        if (!read) previous = previous_msgids(po_bytes), read = true;
        auto found = previous.find(entry.line);
        if (found == previous.end()) continue;
        auto offered = readings.find(entry.msgid);
        if (offered == readings.end()) continue; // no segment of the document: build does not use it
        std::optional<MarkupRepair> repair =
            repair_markup(found->second, entry.msgid, entry.msgstr, markup, skipped, offered->second);
        if (!repair) continue;
        report_note(repair_note(po_name, entry.line, entry, *repair));
        entry.msgstr = std::move(repair->msgstr);
    }
}

} // namespace detag::po
