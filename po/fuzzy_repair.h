// Fuzzy entries whose text did not change, only the bytes inside their pieces (a link's
// target, an attribute): msgmerge marks them fuzzy, and their translation needs nothing
// but the new pieces. Both update and build --use-fuzzy put them in.
#pragma once

#include "detag/html_tokens.h"
#include "markup_kind.h"
#include "po_reader.h"
#include "skipped_elements.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace detag::po {

struct PieceChange {
    std::string from, to; // in the entry's form
    bool operator==(const PieceChange&) const = default;
};

struct MarkupRepair {
    std::string msgstr;               // the translation with the new pieces
    std::vector<PieceChange> changes; // each changed piece once, in the msgid's order
    bool operator==(const MarkupRepair&) const = default;
};

struct Document;

// How build reads an entry's text where one of its segments stands: in HTML, in the
// tokenizer's state of the segment's text (RCDATA in a title or a textarea, where
// "<a href=...>" is text); an attribute value as text alone.
struct EntryReading {
    bool attribute = false;
    html::TextState state = html::TextState::data;
    std::string state_element;
    bool operator==(const EntryReading&) const = default;
};

// Each entry text of a document with the readings of the segments it stands for, each once;
// the texts are the document's own (Document::entries), which must outlive the map.
using EntryReadings = std::unordered_map<std::string_view, std::vector<EntryReading>>;
EntryReadings entry_readings(const Document& document);

// The translation of `previous` made a translation of `msgid`, when the two differ only
// inside pieces: the same text, the same pieces by element and order (an IPF symbol is
// text), at least one piece's bytes changed. The translation must hold the old pieces, as
// many times each; nothing when it does not, or when an old piece became two different
// new ones. Each of `readings` (the msgid's segments') must find the same repair: nothing
// when an attribute value or a title's text changed, or when no segment offers the msgid.
// The texts are read as build reads a translation: an inline element left out (translate="no",
// or named in `skipped`) is one piece.
std::optional<MarkupRepair> repair_markup(std::string_view previous, std::string_view msgid, std::string_view msgstr,
                                          const MarkupChoice& markup, const SkippedElements& skipped,
                                          const std::vector<EntryReading>& readings);

// The previous msgids (#| msgid "...") of a PO file's entries, by the line of their msgid.
std::unordered_map<std::size_t, std::string> previous_msgids(std::string_view po_bytes);

// The translator comment an updated entry takes, without its "# ".
inline constexpr std::string_view repair_comment = "detag-po: updated through changed markup";

// The note for an entry whose pieces were put in: NAME:LINE: 'first words' ...
std::string repair_note(const std::string& po_name, std::size_t line, const PoEntry& entry, const MarkupRepair& repair);

// Build with --use-fuzzy: each fuzzy entry of `po` that repair_markup can mend takes its
// new pieces, in place; a note for each goes to standard error.
void repair_fuzzy_entries(PoFile& po, std::string_view po_bytes, const std::string& po_name, const MarkupChoice& markup,
                          const SkippedElements& skipped, const EntryReadings& readings);

} // namespace detag::po
