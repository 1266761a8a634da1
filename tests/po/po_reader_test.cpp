// The PO reader, on its own: what each input reads as, as gettext's tools read it, and
// the errors of what they refuse, each naming its line.
#include "po_reader.h"

#include <gtest/gtest.h>

namespace {

using detag::po::PoEntry;
using detag::po::PoFile;

const std::string header = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";

struct Read {
    // Doubles as the gtest parameter name, so it must be unique and hold only ASCII letters,
    // digits and underscores.
    std::string label;
    std::string po; // after the header
    // Each entry as "[context|]msgid=msgstr" with its references after " @", in order.
    std::vector<std::string> entries;
    // Compared whole and in order, so an empty list also demands that the reader reports nothing.
    std::vector<std::string> errors;
    // Puts an entry with a context and an empty msgid ahead of the real header, so a reader that
    // took the first empty msgid for the header would fail the header check.
    bool header_last = false; // the header entry after the others
};

// gtest finds this by argument-dependent lookup and prints the label in failure messages.
void PrintTo(const Read& r, std::ostream* os) { *os << r.label; }

std::string described(const PoEntry& e)
{
    // The bar appears whenever a context is present, which keeps "c|=text" apart from an entry
    // without one.
    std::string text = (e.context ? *e.context + "|" : "") + e.msgid + "=" + e.msgstr;
    for (const std::string& reference : e.references) text += " @" + reference;
    return text;
}

const std::vector<Read> reads{
    {"hex_escapes", "msgid \"a\"\nmsgstr \"\\x41\\x4a\\x4B\\x7e\"\n", {"a=AJK~"}, {}},
    {"hex_escapes_make_utf8", "msgid \"a\"\nmsgstr \"Caf\\xc3\\xa9\"\n", {"a=Café"}, {}},
    {"hex_escape_beyond_a_byte_wraps_to_nothing", "msgid \"a\"\nmsgstr \"\\x100000041\"\n", {"a="},
     {"de.po:5: a \\x escape beyond \\xff, the largest byte"}},
    {"hex_escape_of_three_digits", "msgid \"a\"\nmsgstr \"\\x141\"\n", {"a="}, {"de.po:5: a \\x escape beyond \\xff, the largest byte"}},
    {"hex_escape_without_digits", "msgid \"a\"\nmsgstr \"\\xg\"\n", {"a="}, {"de.po:5: \\x without a hex digit after it"}},
    {"octal_escapes_of_three_digits_at_most", "msgid \"a\"\nmsgstr \"\\101\\1011\\7\\303\\251\"\n", {"a=AA1\aé"}, {}},
    {"c_escapes", "msgid \"a\"\nmsgstr \"\\n\\t\\\\\\\"\\r\\a\\b\\f\\v\"\n", {"a=\n\t\\\"\r\a\b\f\v"}, {}},
    {"escapes_gettext_refuses", "msgid \"a\"\nmsgstr \"\\'\"\n\nmsgid \"b\"\nmsgstr \"\\?\"\n", {"a=", "b="},
     {"de.po:5: an unknown escape \\'", "de.po:8: an unknown escape \\?"}},
    // The character after the backslash shown whole, whatever its width; a byte that begins
    // none, by its value.
    {"unknown_escapes_of_characters_of_several_bytes",
     "msgid \"a\"\nmsgstr \"\\\u00e9\"\n\nmsgid \"b\"\nmsgstr \"\\\u20ac\"\n\nmsgid \"c\"\nmsgstr \"x\\\U0001F600\"\n\n"
     "msgid \"d\"\nmsgstr \"\\\xE9t\xE9\"\n",
     {"a=", "b=", "c=", "d="},
     {"de.po:5: an unknown escape \\\u00e9", "de.po:8: an unknown escape \\\u20ac", "de.po:11: an unknown escape \\\U0001F600",
      "de.po:14: a byte that is not UTF-8 (convert the file with msgconv --to-code=UTF-8)",
      "de.po:14: an unknown escape: \\ before the byte 0xE9"}},
    {"escapes_that_make_no_utf8", "msgid \"a\"\nmsgstr \"\"\n\"Caf\\xe9 \\377\\200.\"\n", {"a="},
     {"de.po:6: an escape in the string makes the byte 0xE9, which is not UTF-8: write the character itself"}},
    {"contexts_part_entries", "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n\nmsgctxt \"door\"\nmsgid \"Open\"\nmsgstr \"Offen\"\n\n"
                              "msgid \"Open\"\nmsgstr \"Auf\"\n",
     {"menu|Open=Öffnen", "door|Open=Offen", "Open=Auf"}, {}},
    {"same_context_twice", "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"a\"\n\nmsgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"b\"\n",
     {"menu|Open=a"}, {"de.po:9: a second entry for this msgid, the first at line 5"}},
    {"empty_context_is_a_context_of_its_own",
     "msgid \"Open\"\nmsgstr \"a\"\n\nmsgctxt \"\"\nmsgid \"Open\"\nmsgstr \"b\"\n\nmsgid \"Shut\"\nmsgstr \"c\"\n\n"
     "msgctxt \"\"\nmsgid \"Open\"\nmsgstr \"d\"\n\nmsgid \"Open\"\nmsgstr \"e\"\n",
     {"Open=a", "|Open=b", "Shut=c"},
     {"de.po:15: a second entry for this msgid, the first at line 8", "de.po:18: a second entry for this msgid, the first at line 4"}},
    {"context_with_empty_msgid_is_no_header", "msgctxt \"c\"\nmsgid \"\"\nmsgstr \"not the header\"\n\n", {"c|=not the header"}, {}, true},
    {"obsolete_entry_ends_the_one_before", "msgid \"a\"\nmsgstr \"x\"\n#~ msgid \"Old\"\n#~ msgstr \"Alt\"\nmsgid \"b\"\nmsgstr \"y\"\n",
     {"a=x", "b=y"}, {}},
    {"string_after_an_obsolete_line", "msgid \"a\"\nmsgstr \"x\"\n#~ msgid \"Old\"\n\"more\"\n", {"a=x"},
     {"de.po:7: a string that belongs to no keyword"}},
    {"references_with_blanks_between_isolates",
     "#: page.html:3 \u2068my page.html\u2069:4 \u2068a\tb.html\u2069:5\nmsgid \"a\"\nmsgstr \"\"\n",
     {"a= @page.html:3 @my page.html:4 @a\tb.html:5"}, {}},
    {"no_po_syntax_shown_without_control_bytes", "msgid \"a\"\nmsgstr \"\"\n\x1b[2Jwhat\x07\n", {"a="},
     {"de.po:6: a line that is no PO syntax: '?[2Jwhat?'"}},
    {"entries_without_blank_lines_between", "msgid \"a\"\nmsgstr \"x\"\n\"z\"\nmsgctxt \"c\"\nmsgid \"b\"\nmsgstr \"y\"\nmsgid \"d\"\nmsgstr \"w\"\n",
     {"a=xz", "c|b=y", "d=w"}, {}},
    {"last_line_without_its_end", "msgid \"a\"\nmsgstr \"x\"\n\"y\"", {"a=xy"}, {}},
    // A plural form's msgstr is numbered in decimal; any other word is no keyword.
    {"msgstr_forms_numbered_in_digits",
     "msgstr[1] \"x\"\n\nmsgid \"a\"\nmsgstr[] \"y\"\nmsgstr[\x1b]0] \"z\"\nmsgstr[0] \"w\"\n", {"a=w"},
     {"de.po:4: msgstr[1] without msgid before it", "de.po:7: a line that is no PO syntax: 'msgstr[] \"y\"'",
      "de.po:8: a line that is no PO syntax: 'msgstr[?]0] \"z\"'"}},
};

class Reads : public ::testing::TestWithParam<Read> {};

TEST_P(Reads, AsGettextReadsThem)
{
    const Read& r = GetParam();
    std::vector<std::string> errors;
    // The name given here is only the prefix of the expected errors; the text comes from the
    // string.
    const PoFile file = detag::po::read_po(r.header_last ? r.po + header : header + r.po, "de.po", errors);
    EXPECT_EQ(file.header, "Content-Type: text/plain; charset=UTF-8\n");
    std::vector<std::string> entries;
    for (const PoEntry& e : file.entries) entries.push_back(described(e));
    // EXPECT rather than ASSERT, so a failing case shows its entries and its errors together.
    EXPECT_EQ(entries, r.entries);
    EXPECT_EQ(errors, r.errors);
}

INSTANTIATE_TEST_SUITE_P(PoInputs, Reads, ::testing::ValuesIn(reads),
                         [](const ::testing::TestParamInfo<Read>& p) { return p.param.label; });

} // namespace

namespace {

// A reading that keeps no references (build's) still tells whether an entry has any and
// whether one names its document: by the same path, or by the name after the last '/'
// (a template made in another directory), a name with blanks between isolates included.
TEST(PoReading, TellsWhichEntriesNameTheDocument)
{
    const std::string po = header +
                           "#: docs/page.html:3 other.html:9\nmsgid \"a\"\nmsgstr \"\"\n\n"
                           "#: other.html:4\n#: \u2068my page.html\u2069:5\nmsgid \"b\"\nmsgstr \"\"\n\n"
                           "#: page.html.bak:6 apage.html:7\nmsgid \"c\"\nmsgstr \"\"\n\n"
                           "msgid \"d\"\nmsgstr \"\"\n";
    struct Case {
        std::string document;
        std::vector<bool> names; // of a, b, c, d
    };
    for (const Case& c : std::vector<Case>{{"page.html", {true, false, false, false}},
                                           {"site/docs/page.html", {true, false, false, false}},
                                           {"my page.html", {false, true, false, false}},
                                           {"other.html", {true, true, false, false}}}) {
        std::vector<std::string> errors;
        const PoFile file = detag::po::read_po(po, "de.po", errors, {false, c.document});
        EXPECT_EQ(errors, std::vector<std::string>{});
        ASSERT_EQ(file.entries.size(), 4u);
        std::vector<bool> names, has;
        for (const PoEntry& e : file.entries) {
            names.push_back(e.names_document);
            has.push_back(e.has_references);
            EXPECT_TRUE(e.references.empty()) << e.msgid;
        }
        EXPECT_EQ(names, c.names) << c.document;
        EXPECT_EQ(has, (std::vector<bool>{true, true, true, false}));
    }
}

} // namespace

namespace {

std::vector<std::string> described_all(const PoFile& file)
{
    std::vector<std::string> entries{"header=" + file.header};
    for (const PoEntry& e : file.entries)
        entries.push_back(described(e) + " line " + std::to_string(e.line) + (e.fuzzy ? " fuzzy" : "") + (e.plural ? " plural" : ""));
    return entries;
}

// A file handed in pieces cut anywhere (inside a line, a CR LF, a character of several
// bytes, an escape) reads as the whole: the same entries, lines and errors, whatever room
// is told to be expected.
TEST(PoPieces, ReadAsTheWhole)
{
    std::vector<std::string> inputs;
    for (const Read& r : reads) inputs.push_back(header + r.po);
    // Long enough for pieces of some size: strings over several lines, CR LF lines, a line
    // that is not UTF-8, duplicates, a last line without its end, empty lines at the end.
    std::string longer = "msgid \"\"\r\nmsgstr \"\"\r\n\"Language: de\\n\"\r\n\r\n";
    for (int i = 0; i < 300; ++i) {
        const std::string n = std::to_string(i);
        longer += "#: page.html:" + n + "\n#, fuzzy\nmsgid \"\"\n\"Entry " + n + " \u00e9t\u00e9\\n\"\n\"of the pond\"\nmsgstr \"\"\n\"Eintrag " +
                  n + "\"\r\n\"\\x41\\101\"\n\n";
        if (i % 50 == 7) longer += "msgid \"Entry " + n + "\"\nmsgstr \"twice \xE9\"\n\n\"stray\"\n";
    }
    inputs.push_back(longer + "msgid \"last\"\nmsgstr \"letzt\"");
    inputs.push_back(longer + "\n\n\n");
    for (const std::string& po : inputs) {
        std::vector<std::string> whole_errors;
        const std::vector<std::string> whole = described_all(detag::po::read_po(po, "de.po", whole_errors));
        for (const std::size_t size : {1, 2, 3, 7, 64, 1000}) {
            for (const std::size_t expected : {std::size_t{0}, po.size() / 2, po.size() * 4}) {
                std::vector<std::string> errors;
                detag::po::PoPieceReader reader("de.po", errors);
                if (expected) reader.expect_file_size(expected);
                for (std::size_t at = 0; at < po.size(); at += size) reader.add(std::string_view(po).substr(at, size));
                EXPECT_EQ(described_all(reader.finish()), whole) << "pieces of " << size << " of " << po.substr(0, 200);
                EXPECT_EQ(errors, whole_errors) << "pieces of " << size << " of " << po.substr(0, 200);
            }
        }
    }
}

} // namespace
