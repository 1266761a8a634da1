// Reads a PO file, keeping the line of each entry and listing every syntax error: a
// translator who gets one error at a time fixes a file in as many runs.
#pragma once

#include "entry_index.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

struct PoEntry {
    // msgctxt, where there is one: a pointer, a tenth of an optional string's room in
    // the many entries without.
    std::unique_ptr<std::string> context;
    std::string msgid;
    std::string msgstr;            // msgstr, or msgstr[0] of a plural entry
    std::vector<std::string> references; // "document:line", as the #: lines give them, when kept
    std::size_t line = 0;          // the line of msgid
    // The flags together after the strings, so that a record takes no more room than its fields.
    bool plural = false;
    bool fuzzy = false;
    bool has_references = false; // whether it has any, kept or not
    bool names_document = false; // whether one names the document the reading asks about
    // A msgstr that the reading did not keep (PoReading::keep_unplaced_msgstr): msgstr is
    // empty, though the file's was not.
    bool msgstr_dropped = false;
};

struct PoFile {
    std::string header;            // the header entry's msgstr
    std::vector<PoEntry> entries;  // without the header and obsolete (#~) entries
    EntryIndex index;              // of entries
};

// What a reading keeps of each entry's references: build needs only whether one names its
// document, which it tells without holding a string for each.
struct PoReading {
    bool keep_references = true;
    // The document whose references set names_document: one of the same path, or of the
    // same name after its last '/'.
    std::string_view document;
    // Whether to keep a msgstr that build does not place: a plural's, a fuzzy one, and one
    // that is its msgid's own bytes (msgen's). Build without --use-fuzzy tells of such an
    // entry only that it has one (msgstr_dropped), which spares it the copy.
    bool keep_unplaced_msgstr = true;
};

// Reads `bytes` (the file `name`). Each error is "NAME:LINE: what", in file order; the
// file is read whole even so.
PoFile read_po(std::string_view bytes, const std::string& name, std::vector<std::string>& errors,
               const PoReading& reading = {});

class PoLineReader;

// Reads a PO file handed a piece at a time, the pieces cut anywhere (inside a line or a
// character), to the entries and errors read_po gives of the whole: a large file need not
// be held. Only the line that a piece ends inside is kept from one piece to the next.
class PoPieceReader {
public:
    PoPieceReader(const std::string& name, std::vector<std::string>& errors, const PoReading& reading = {});
    PoPieceReader(const PoPieceReader&) = delete;
    PoPieceReader& operator=(const PoPieceReader&) = delete;
    ~PoPieceReader();
    // Room for about this many entries, so that they are not moved as they come.
    void expect_entries(std::size_t count);
    // Room for about the entries of a file of this many bytes, told from those of its first
    // piece when it comes.
    void expect_file_size(std::size_t bytes) { expected_size_ = bytes; }
    // The file's next bytes.
    void add(std::string_view piece);
    // The file read, once its last piece is in.
    PoFile finish();

private:
    void take_line(std::string_view text);

    const std::string name_; // copied, as the reading is: a name made for the call ends with it
    std::vector<std::string>& errors_;
    const PoReading reading_;
    std::unique_ptr<PoLineReader> reader_;
    std::string partial_line_; // the bytes of a line that the last piece ended inside
    std::size_t line_number_ = 1;
    std::size_t expected_size_ = 0;
};

// The value of a header field ("Language"), without blanks at its edges; nothing when the
// header has no such field.
std::optional<std::string> header_field(const std::string& header, std::string_view field);

} // namespace detag::po
