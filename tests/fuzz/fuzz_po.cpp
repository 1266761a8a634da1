// detag-po's reading of a PO file and its checks of a translation, on random PO files. The
// first byte of the input chooses the markup of a small document; the rest is the PO file.
// Whatever the file: no message carries a control byte to the terminal, no fault of a
// translation is cut inside a character, every string read is UTF-8, and every translation
// placed into a segment of the document keeps exactly the segment's pieces, with no IPF dot
// command first on a line that it begins.
#include "fuzz_support.h"

#include "detag/elements.h"
#include "detag/text.h"
#include "po_reader.h"
#include "segments.h"
#include "translation.h"

#include <algorithm>
#include <cstdint>

namespace {

using namespace detag::po;

struct Sample {
    MarkupChoice markup;
    std::string document;
};

const Sample samples[] = {
    {{MarkupKind::html, detag::html_markup},
     "<p>Press <b>Enter</b> now.\r\n<a href=\"x.html\" title=\"More on koi\">the guide</a></p>\n<pre>a\n b</pre>\n"},
    {{MarkupKind::ipf, detag::ipf_markup},
     ":userdoc.\n:p.Check :hp2.the:ehp2. pump &amp. filter.\n:note text='Careful'.Do not drain.\n.br\nLast :link refid=1.line:elink.\n:euserdoc.\n"},
};

const SkippedElements no_skipped;

const Charset& charset_utf8()
{
    static const Charset utf8 = Charset::utf8();
    return utf8;
}

bool holds_control_byte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The pieces of `bytes` as build reads them in the segment (HTML through the tokenizer), IPF
// symbols left out (a translation may add or drop them), sorted.
std::vector<std::string> pieces_of(std::string_view bytes, const MarkupChoice& markup, const Segment& segment)
{
    std::vector<std::string> pieces;
    for (const TranslationPart& part : translation_parts(bytes, markup, segment.state, segment.state_element))
        if (!part.is_text && !(markup.kind == MarkupKind::ipf && part.bytes.front() == '&')) pieces.emplace_back(part.bytes);
    std::sort(pieces.begin(), pieces.end());
    return pieces;
}

void check_placed(const Segment& segment, const std::string& translation, const Sample& sample)
{
    const std::string& document = sample.document;
    std::string out;
    std::vector<std::string> faults;
    const Placement placement{document, line_end_of(segment.core, document), sample.markup, charset_utf8(),
                              [&out](std::string_view piece) { out += piece; }, no_skipped};
    const bool placed = segment.quote ? place_attribute(translation, placement, out, faults)
                                      : place_translation(segment, translation, placement, out, faults);
    for (const std::string& fault : faults) {
        fuzz::check(!holds_control_byte(fault), "a fault with a control byte: " + fault);
        fuzz::check(detag::first_invalid_utf8(fault) == std::string::npos, "a fault cut inside a character: " + fault);
    }
    fuzz::check(placed == faults.empty(), "placed with faults, or refused without one");
    if (!placed) return;
    if (!segment.quote)
        fuzz::check(pieces_of(out, sample.markup, segment) == pieces_of(segment.core, sample.markup, segment),
                    "the placed translation's pieces are not the segment's: " + out);
    if (sample.markup.kind == MarkupKind::ipf) {
        const char* core = segment.core.data();
        const bool at_line_start = !segment.quote && (core == document.data() || core[-1] == '\n' || core[-1] == '\r');
        for (std::size_t i = 0; i < out.size(); ++i)
            if (out[i] == '.' && (i == 0 ? at_line_start : out[i - 1] == '\n' || out[i - 1] == '\r'))
                fuzz::check(false, "a dot command first on a line: " + out);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return -1;
    const Sample& sample = samples[data[0] % std::size(samples)];
    const std::string po(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> errors;
    const PoFile file = read_po(po, "fuzz.po", errors);
    for (const std::string& error : errors) {
        fuzz::check(error.rfind("fuzz.po:", 0) == 0, "an error that names no line: " + error);
        fuzz::check(!holds_control_byte(error), "an error with a control byte: " + error);
    }
    // Read again in pieces of a few bytes, cut anywhere: the same entries and errors.
    {
        std::vector<std::string> piece_errors;
        detag::po::PoPieceReader reader("fuzz.po", piece_errors);
        const std::size_t piece = 1 + size % 13;
        for (std::size_t at = 0; at < po.size(); at += piece) reader.add(std::string_view(po).substr(at, piece));
        const PoFile pieces = reader.finish();
        fuzz::check(piece_errors == errors, "read in pieces, other errors");
        fuzz::check(pieces.header == file.header && pieces.entries.size() == file.entries.size(), "read in pieces, other entries");
        for (std::size_t i = 0; i < file.entries.size() && i < pieces.entries.size(); ++i) {
            const PoEntry &a = file.entries[i], &b = pieces.entries[i];
            fuzz::check(a.msgid == b.msgid && a.msgstr == b.msgstr && a.line == b.line && a.fuzzy == b.fuzzy && a.plural == b.plural &&
                            (a.context ? b.context && *a.context == *b.context : !b.context) && a.references == b.references,
                        "read in pieces, another entry: " + a.msgid);
        }
    }
    std::size_t line = 0;
    for (const PoEntry& entry : file.entries) {
        fuzz::check(entry.line > line, "entries out of order");
        line = entry.line;
        for (const std::string* text : {&entry.msgid, &entry.msgstr})
            fuzz::check(detag::first_invalid_utf8(*text) == std::string::npos, "a string read that is not UTF-8");
    }

    const Segments segments = offered_segments(sample.document, sample.markup, charset_utf8());
    std::size_t tried = 0;
    for (const PoEntry& entry : file.entries) {
        if (++tried > 8) break; // enough for a short input; the rest repeats
        for (const Segment& segment : segments) check_placed(segment, entry.msgstr, sample);
    }
    return 0;
}
