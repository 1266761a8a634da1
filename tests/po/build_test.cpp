// What build writes: translations in place of their segments with the document's own
// pieces, line ends and untranslated bytes; the counts; the output's name; the old
// output kept.
#include "po_support.h"

using namespace testing_support;

namespace {

const std::string page =
    "<html><body>\n"
    "<h1>Pond care</h1>\n"
    "<p>Press <b>Enter</b> now.</p>\n"
    "<p>Read <a\n   href=\"guide.html\">the guide</a> first.</p>\n"
    "<ul><li>Pond care</li></ul>\n"
    "<pre>\n  copy a b\n  del a</pre>\n"
    "</body></html>\n";

std::string german(std::string po)
{
    po = translate(po, "Pond care", "Teichpflege");
    po = translate(po, "Press <b>Enter</b> now.", "Jetzt <b>Enter</b> drücken.");
    // The pieces in another order; the link's line end comes from the document.
    po = translate(po, "Read <a href=\\\"guide.html\\\">the guide</a> first.",
                   "Zuerst <a href=\\\"guide.html\\\">die Anleitung</a> lesen.");
    po = translate(po, "copy a b\\n  del a", "kopiere a b\\n  lösche a");
    return po;
}

// The page built from de.po says it is German.
const std::string german_page =
    "<html lang=\"de\"><body>\n"
    "<h1>Teichpflege</h1>\n"
    "<p>Jetzt <b>Enter</b> drücken.</p>\n"
    "<p>Zuerst <a\n   href=\"guide.html\">die Anleitung</a> lesen.</p>\n"
    "<ul><li>Teichpflege</li></ul>\n"
    "<pre>\n  kopiere a b\n  lösche a</pre>\n"
    "</body></html>\n";

TEST(Build, TranslationsInPlaceNamedAfterTheLanguage)
{
    ScratchDir dir;
    dir.write("page.html", page);
    dir.write("de.po", german(extracted(dir, "page.html", {"h"})));
    RunResult r = run_po(dir, {"build", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "4 of 4 entries translated (100 %), 0 fuzzy not used\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(visible(dir.read("page.de.html")), visible(german_page));
}

// A translation's "\n" is the document's line end, CR LF here; the rest of the document
// keeps its own bytes.
TEST(Build, CrLfDocument)
{
    ScratchDir dir;
    dir.write("page.html", to_crlf(page));
    dir.write("de.po", german(extracted(dir, "page.html", {"h"})));
    RunResult r = run_po(dir, {"build", "-o", "out.html", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(visible(dir.read("out.html")), visible(to_crlf(german_page)));
}

// Fuzzy translations are counted and left out, unless --use-fuzzy; untranslated entries
// keep the document's bytes.
TEST(Build, FuzzyAndUntranslated)
{
    ScratchDir dir;
    dir.write("page.html", page);
    std::string po = extracted(dir, "page.html", {"h"});
    po = translate(po, "Pond care", "Teichpflege");
    po = replace_first(po, "msgid \"Press", "#, fuzzy\nmsgid \"Press");
    po = translate(po, "Press <b>Enter</b> now.", "Jetzt <b>Enter</b> drücken.");
    dir.write("de.po", po);

    RunResult r = run_po(dir, {"build", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 of 4 entries translated (25 %), 1 fuzzy not used\n");
    std::string expected = replace_first(replace_first(replace_first(page, "<html>", "<html lang=\"de\">"), "Pond care", "Teichpflege"),
                                         "Pond care", "Teichpflege");
    EXPECT_EQ(dir.read("page.de.html"), expected);

    r = run_po(dir, {"build", "--use-fuzzy", "-o", "fuzzy.html", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 of 4 entries translated (50 %), 0 fuzzy not used\n");
    EXPECT_EQ(dir.read("fuzzy.html"), replace_first(expected, "Press <b>Enter</b> now.", "Jetzt <b>Enter</b> drücken."));

    // --keep: enough at 50, not at 50.5; below it nothing is written.
    r = run_po(dir, {"build", "--use-fuzzy", "--keep", "50", "-o", "kept.html", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
}

// A msgstr that is its msgid's own bytes (msgen's, or a name kept as it stands) counts as
// translated and leaves the document's bytes in each of its places; a fuzzy one and an
// empty one count as before beside it.
TEST(Build, TranslationThatIsItsMsgid)
{
    ScratchDir dir;
    dir.write("page.html", page);
    std::string po = extracted(dir, "page.html", {"h"});
    po = translate(po, "Pond care", "Pond care");
    po = replace_first(po, "msgid \"Read", "#, fuzzy\nmsgid \"Read");
    po = translate(po, "Read <a href=\\\"guide.html\\\">the guide</a> first.", "Read <a href=\\\"guide.html\\\">the guide</a> first.");
    po = translate(po, "Press <b>Enter</b> now.", "Jetzt <b>Enter</b> drücken.");
    dir.write("de.po", po);
    RunResult r = run_po(dir, {"build", "-o", "out.html", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "2 of 4 entries translated (50 %), 1 fuzzy not used\n");
    EXPECT_EQ(dir.read("out.html"), replace_first(replace_first(page, "<html>", "<html lang=\"de\">"),
                                                  "Press <b>Enter</b> now.", "Jetzt <b>Enter</b> drücken."));
}

// IPF: symbols may be added or dropped; pieces keep their bytes, the line break inside
// the link's tag included.
TEST(Build, IpfSymbolsAreText)
{
    ScratchDir dir;
    const std::string guide = ":userdoc.\n:p.Check the water &amp. the pump, and read :link reftype=hd\n"
                              "refid=200.the section:elink. first.\n:euserdoc.\n";
    dir.write("guide.ipf", guide);
    dir.write("de.po", translate(extracted(dir, "guide.ipf", {"i"}),
                                 "Check the water &amp. the pump, and read :link reftype=hd refid=200.the section:elink. first.",
                                 "Zuerst :link reftype=hd refid=200.den Abschnitt:elink. lesen&colon. Wasser und Pumpe."));
    RunResult r = run_po(dir, {"build", "guide.ipf", "de.po", "i"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("guide.de.ipf"), ":userdoc.\n:p.Zuerst :link reftype=hd\nrefid=200.den Abschnitt:elink. lesen&colon. "
                                        "Wasser und Pumpe.\n:euserdoc.\n");
}

// IPF: a translation may begin with '.' where its segment begins after a tag on the same
// line: IPF reads a dot command only first on a line.
TEST(Build, IpfPeriodFirstAfterATag)
{
    ScratchDir dir;
    dir.write("guide.ipf", ":userdoc.\n:p.Use the framework.\n:euserdoc.\n");
    dir.write("de.po", translate(extracted(dir, "guide.ipf", {"i"}), "Use the framework.", ".NET verwenden."));
    RunResult r = run_po(dir, {"build", "guide.ipf", "de.po", "i"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("guide.de.ipf"), ":userdoc.\n:p..NET verwenden.\n:euserdoc.\n");
}

// A PO made for several documents: only this document's entries count; an entry of this
// document that it no longer holds is a warning, the build is still made.
TEST(Build, PoOfSeveralDocuments)
{
    ScratchDir dir;
    dir.write("a.html", "<p>Shared text</p>\n<p>Only in a</p>\n");
    dir.write("b.html", "<h1>Only in b</h1>\n<p>Shared text</p>\n");
    RunResult r = run_po(dir, {"extract", "-o", "site.pot", "a.html", "b.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string po = replace_first(dir.read("site.pot"), "\"Language: \\n\"", "\"Language: de\\n\"");
    dir.write("de.po", translate(translate(po, "Shared text", "Gemeinsamer Text"), "Only in b", "Nur in b"));

    r = run_po(dir, {"build", "a.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 of 2 entries translated (50 %), 0 fuzzy not used\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("a.de.html"), "<p>Gemeinsamer Text</p>\n<p>Only in a</p>\n");

    // a.html's next version lost a paragraph: its entry matches nothing.
    dir.write("a.html", "<p>Shared text</p>\n");
    r = run_po(dir, {"build", "-o", "a2.html", "a.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 of 1 entries translated (100 %), 0 fuzzy not used\n");
    EXPECT_EQ(r.err, "detag-po: warning: 1 entry of de.po matches no text of a.html\n");
    EXPECT_EQ(dir.read("a2.html"), "<p>Gemeinsamer Text</p>\n");
}

// A PO made for another document: every entry that matches nothing is counted in the
// warning, and the document is built with what matches.
TEST(Build, PoOfAnotherDocument)
{
    ScratchDir dir;
    dir.write("a.html", "<p>Shared text</p>\n<p>Only in a</p>\n<p>More of a</p>\n");
    dir.write("c.html", "<p>Shared text</p>\n<p>Only in c</p>\n");
    dir.write("de.po", translate(extracted(dir, "a.html", {"h"}), "Shared text", "Gemeinsamer Text"));
    RunResult r = run_po(dir, {"build", "-o", "c.de.html", "c.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 of 2 entries translated (50 %), 0 fuzzy not used\n");
    EXPECT_EQ(r.err, "detag-po: warning: 2 entries of de.po match no text of c.html; its references name other documents\n");
    EXPECT_EQ(dir.read("c.de.html"), "<p>Gemeinsamer Text</p>\n<p>Only in c</p>\n");
}

// An output that differs from the one this run writes is kept as a numbered backup.
TEST(Build, OldOutputKept)
{
    ScratchDir dir;
    dir.write("page.html", page);
    dir.write("de.po", german(extracted(dir, "page.html", {"h"})));
    dir.write("page.de.html", "edited by hand\n");
    RunResult r = run_po(dir, {"build", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "detag-po: warning: kept page.de.html as page.de.html.~1~\n");
    EXPECT_EQ(dir.read("page.de.html.~1~"), "edited by hand\n");
    EXPECT_EQ(dir.read("page.de.html"), german_page);

    // The same output again: nothing to keep.
    r = run_po(dir, {"build", "page.html", "de.po", "h"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(list_files(dir.path()).size(), 4u);
}

} // namespace

namespace {

// A new version through gettext's own merge: unchanged entries keep their translation,
// changed ones come out fuzzy with the old text (--previous) and are used only with
// --use-fuzzy; a new entry is left untranslated.
TEST(Build, NewVersionThroughMsgmerge)
{
    ScratchDir dir;
    dir.write("page.html", "<h1>Pond care</h1>\n<p>Feed the fish every day.</p>\n<p>Clean the filter every week.</p>\n");
    std::string po = extracted(dir, "page.html", {"h"});
    po = translate(po, "Pond care", "Teichpflege");
    po = translate(po, "Feed the fish every day.", "Die Fische jeden Tag füttern.");
    po = translate(po, "Clean the filter every week.", "Den Filter jede Woche reinigen.");
    dir.write("de.po", po);

    const std::string v2 = "<h1>Pond care</h1>\n<p>Feed the fish every second day.</p>\n"
                           "<p>Clean the filter every week.</p>\n<p>Check the pump.</p>\n";
    dir.write("page.html", v2);
    ASSERT_EQ(run_po(dir, {"extract", "page.html", "h"}).status, 0);
    run_tool(dir, MSGMERGE_BIN, {"--previous", "-q", "-o", "merged.po", "de.po", "page.pot"});
    const std::string merged = dir.read("merged.po");
    EXPECT_NE(merged.find("#, fuzzy\n#| msgid \"Feed the fish every day.\"\nmsgid \"Feed the fish every second day.\""),
              std::string::npos)
        << merged;

    RunResult r = run_po(dir, {"build", "page.html", "merged.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "2 of 4 entries translated (50 %), 1 fuzzy not used\n");
    EXPECT_EQ(dir.read("page.de.html"), "<h1>Teichpflege</h1>\n<p>Feed the fish every second day.</p>\n"
                                        "<p>Den Filter jede Woche reinigen.</p>\n<p>Check the pump.</p>\n");

    r = run_po(dir, {"build", "--use-fuzzy", "-o", "fuzzy.html", "page.html", "merged.po", "h"});
    EXPECT_EQ(r.out, "3 of 4 entries translated (75 %), 0 fuzzy not used\n");
    EXPECT_EQ(dir.read("fuzzy.html"), "<h1>Teichpflege</h1>\n<p>Die Fische jeden Tag füttern.</p>\n"
                                      "<p>Den Filter jede Woche reinigen.</p>\n<p>Check the pump.</p>\n");
}

} // namespace

namespace {

// A PO file whose entries carry no references (msgcat --no-location wrote it): the warning
// says so, not that the references name other documents.
TEST(Build, UnmatchedEntriesWithoutReferences)
{
    ScratchDir dir;
    dir.write("a.html", "<p>Shared text</p>\n<p>Only in a</p>\n<p>More of a</p>\n");
    dir.write("c.html", "<p>Shared text</p>\n<p>Only in c</p>\n");
    dir.write("a.po", translate(extracted(dir, "a.html", {"h"}), "Shared text", "Gemeinsamer Text"));
    run_tool(dir, MSGCAT_BIN, {"--no-location", "-o", "de.po", "a.po"});
    RunResult r = run_po(dir, {"build", "-o", "c.de.html", "c.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "detag-po: warning: 2 entries of de.po match no text of c.html; its entries have no references (#:) "
                     "to tell which document they are of\n");
    EXPECT_EQ(dir.read("c.de.html"), "<p>Gemeinsamer Text</p>\n<p>Only in c</p>\n");
}

// A charset named with //IGNORE still writes no translation that loses a character: the
// fault names the character.
TEST(Build, CharsetWithIgnoreNamesTheCharacter)
{
    ScratchDir dir;
    dir.write("guide.ipf", ":userdoc.\n:p.Check the pump.\n:euserdoc.\n");
    const std::string po = translate(extracted(dir, "guide.ipf", {"--charset", "CP850//IGNORE", "i"}), "Check the pump.",
                                     "Pumpe \xE2\x82\xAC pr\xC3\xBC" "fen.");
    dir.write("de.po", po);
    RunResult r = run_po(dir, {"build", "--charset", "CP850//IGNORE", "guide.ipf", "de.po", "i"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "detag-po: de.po:" + line_of(po, "msgid \"Check") +
                         ": the translation of 'Check the pump.' holds '\xE2\x82\xAC', which CP850//IGNORE cannot hold\n"
                         "detag-po: nothing written: 1 error\n");
    EXPECT_FALSE(list_files(dir.path()).count("guide.de.ipf"));
}

// Pieces in another order than the document's: elements swapped or crossing each other, a
// segment that closes an element before it opens it and a translation that keeps that order,
// and custom markup, whose pieces name no elements. Only an element closed before it is
// opened, where the document opens it first, is refused (errors_test.cpp).
struct Order {
    std::string label, name;
    MarkupArgs markup;
    std::string document, msgid, translation, built;
};

void PrintTo(const Order& o, std::ostream* os) { *os << o.label; }

const std::vector<Order> orders{
    {"html_elements_swapped", "page.html", {"h"}, "<p>Press <b>Enter</b> or <i>Esc</i> now.</p>\n",
     "Press <b>Enter</b> or <i>Esc</i> now.", "<i>Esc</i> oder <b>Enter</b> drücken.",
     "<p><i>Esc</i> oder <b>Enter</b> drücken.</p>\n"},
    {"html_elements_crossing", "page.html", {"h"}, "<p>Press <b><i>Enter</i></b> now.</p>\n",
     "Press <b><i>Enter</i></b> now.", "Jetzt <b><i>Enter</b></i> drücken.", "<p>Jetzt <b><i>Enter</b></i> drücken.</p>\n"},
    {"html_segment_closes_first", "page.html", {"h"}, "<p>Press</b> now or <i>later</i></p>\n", "Press</b> now or <i>later</i>",
     "<i>Später</i> oder jetzt</b> drücken", "<p><i>Später</i> oder jetzt</b> drücken</p>\n"},
    {"ipf_elements_swapped", "guide.ipf", {"i"}, ":p.Press :hp2.Enter:ehp2. or :hp1.Esc:ehp1. now.\n",
     "Press :hp2.Enter:ehp2. or :hp1.Esc:ehp1. now.", ":hp1.Esc:ehp1. oder :hp2.Enter:ehp2. tippen.",
     ":p.:hp1.Esc:ehp1. oder :hp2.Enter:ehp2. tippen.\n"},
    {"custom_pieces_reversed", "notes.txt", {"c", "{", "}"}, "Press {b}Enter{/b} now.\n", "Press {b}Enter{/b} now.",
     "{/b}Jetzt{b} Enter drücken.", "{/b}Jetzt{b} Enter drücken.\n"},
};

class Orders : public ::testing::TestWithParam<Order> {};

TEST_P(Orders, Built)
{
    const Order& o = GetParam();
    ScratchDir dir;
    dir.write(o.name, o.document);
    dir.write("de.po", translate(extracted(dir, o.name, o.markup), o.msgid, o.translation));
    RunResult r = run_po(dir, with_markup({"build", "-o", "out", o.name, "de.po"}, o.markup));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(visible(dir.read("out")), visible(o.built));
}

INSTANTIATE_TEST_SUITE_P(PiecesInAnotherOrder, Orders, ::testing::ValuesIn(orders),
                         [](const ::testing::TestParamInfo<Order>& p) { return p.param.label; });

} // namespace

namespace {

// A plural entry (a template of another tool's making) whose msgid is a segment's text: the
// text is matched, so no warning counts the entry, but a page's text has no plural, so the
// translation stays out and the text counts as untranslated. A text used twice counts once.
TEST(Build, PluralEntryMatchesButIsNotUsed)
{
    ScratchDir dir;
    dir.write("page.html", "<p>Pear</p>\n<p>Pear</p>\n");
    std::string po = translate(extracted(dir, "page.html", {"h"}), "Pear", "Birne");
    po += "\n#: page.html:3\nmsgid \"Apple\"\nmsgid_plural \"Apples\"\nmsgstr[0] \"Apfel\"\nmsgstr[1] \"Äpfel\"\n";
    dir.write("de.po", po);
    dir.write("page.html", "<p>Pear</p>\n<p>Pear</p>\n<p>Apple</p>\n");
    RunResult r = run_po(dir, {"build", "-o", "page.de.html", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "1 of 2 entries translated (50 %), 0 fuzzy not used\n");
    EXPECT_EQ(dir.read("page.de.html"), "<p>Birne</p>\n<p>Birne</p>\n<p>Apple</p>\n");
}

} // namespace

namespace {

// The page's texts are looked for first in the entry after the last one found, as they come
// in the template's order: an entry of the same msgid with a context there is not the
// text's, and a text met before (out of that order) still finds its own.
TEST(Build, TextsFindTheirEntriesInAnyOrder)
{
    ScratchDir dir;
    dir.write("page.html", "<p>Frog</p>\n<p>Pond</p>\n<p>Heron</p>\n");
    std::string po = translate(translate(translate(extracted(dir, "page.html", {"h"}), "Frog", "Frosch"), "Pond", "Teich"),
                               "Heron", "Reiher");
    po = replace_first(po, "#. <p>\n#: page.html:2\n", "msgctxt \"menu\"\nmsgid \"Pond\"\nmsgstr \"Teich (Men\u00fc)\"\n\n#. <p>\n#: page.html:2\n");
    ASSERT_NE(po.find("msgctxt"), std::string::npos);
    dir.write("de.po", po);
    dir.write("page.html", "<p>Frog</p>\n<p>Pond</p>\n<p>Frog</p>\n<p>Heron</p>\n<p>Pond</p>\n");
    RunResult r = run_po(dir, {"build", "-o", "page.de.html", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "3 of 3 entries translated (100 %), 0 fuzzy not used\n");
    EXPECT_EQ(dir.read("page.de.html"), "<p>Frosch</p>\n<p>Teich</p>\n<p>Frosch</p>\n<p>Reiher</p>\n<p>Teich</p>\n");
}

} // namespace

namespace {

// A piece is matched by its blanks collapsed, whatever runs of them the page or the
// translation writes (two spaces, a TAB, a line end), and the page's own bytes are placed.
TEST(Build, PiecesMatchedWithTheirBlanksCollapsed)
{
    ScratchDir dir;
    const std::string source = "<p>Read <a  href=\"a.html\">this</a> now, <b\tclass=\"x\">here</b> <i \n title=\"t\">too</i>.</p>\n";
    dir.write("page.html", source);
    const std::string msgid = "Read <a href=\\\"a.html\\\">this</a> now, <b class=\\\"x\\\">here</b> <i title=\\\"t\\\">too</i>.";
    const std::string po = extracted(dir, "page.html", {"h"});
    dir.write("de.po", translate(po, msgid, "<i  title=\\\"t\\\">Auch</i> <b class=\\\"x\\\">hier</b> <a\\thref=\\\"a.html\\\">das</a> lesen."));
    RunResult r = run_po(dir, {"build", "-o", "page.de.html", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("page.de.html"),
              "<p><i \n title=\"t\">Auch</i> <b\tclass=\"x\">hier</b> <a  href=\"a.html\">das</a> lesen.</p>\n");
}

} // namespace
