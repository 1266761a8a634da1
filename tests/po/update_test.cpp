// update: a translator's PO file carried to a new version of its document through gettext's
// msgmerge, with the entries whose markup alone changed given their new pieces; and build
// --use-fuzzy mending the same entries of a file msgmerge made.
#include "po_support.h"

#include <cstdlib>

using namespace testing_support;

namespace {

const std::string old_page =
    "<html>\n"
    "<head><title>Pond pumps</title></head>\n"
    "<body>\n"
    "<h1>Pond pumps</h1>\n"
    "<p>The pump keeps the water clear. See <a href=\"#listing-4-01\">Listing 4-1</a> for its settings.</p>\n"
    "<p>Clean the filter <b>before</b> the first frost.</p>\n"
    "<p>Fix the pump weekly.</p>\n"
    "<p>Read <a\n   href=\"care.html#filters\">the care guide</a> for the filter.</p>\n"
    "<p>Spare parts come from the shop.</p>\n"
    "</body>\n"
    "</html>\n";

// One paragraph moved, one sentence re-worded, two link targets changed.
const std::string new_page =
    "<html>\n"
    "<head><title>Pond pumps</title></head>\n"
    "<body>\n"
    "<h1>Pond pumps</h1>\n"
    "<p>Spare parts come from the shop.</p>\n"
    "<p>The pump keeps the water clear. See <a href=\"#listing-4-1\">Listing 4-1</a> for its settings.</p>\n"
    "<p>Clean the filter <b>before</b> the first hard frost.</p>\n"
    "<p>Fix the pump weekly.</p>\n"
    "<p>Read <a\n   href=\"care.html#filter-care\">the care guide</a> for the filter.</p>\n"
    "</body>\n"
    "</html>\n";

const std::string pump_msgid = "The pump keeps the water clear. See <a href=\\\"#listing-4-01\\\">Listing 4-1</a> for its settings.";
const std::string read_msgid = "Read <a href=\\\"care.html#filters\\\">the care guide</a> for the filter.";

std::string german(std::string po)
{
    po = translate(po, "Pond pumps", "Teichpumpen");
    // The link stands elsewhere in the translation: its piece is found wherever it is.
    po = translate(po, pump_msgid, "Die Pumpe hält das Wasser klar. Ihre Einstellungen zeigt <a href=\\\"#listing-4-01\\\">Listing 4-1</a>.");
    po = translate(po, "Clean the filter <b>before</b> the first frost.", "Den Filter <b>vor</b> dem ersten Frost reinigen.");
    po = translate(po, "Fix the pump weekly.", "Die Pumpe wöchentlich warten.");
    po = translate(po, read_msgid, "Zum Filter <a  href=\\\"care.html#filters\\\">die Pflegeanleitung</a> lesen.");
    po = translate(po, "Spare parts come from the shop.", "Ersatzteile gibt es im Laden.");
    return po;
}

// msgmerge's own merge, the judge of every entry update leaves alone.
std::string msgmerge_of(const ScratchDir& dir, const std::string& po, const std::string& pot)
{
    run_tool(dir, MSGMERGE_BIN, {"--quiet", "--previous", "-o", "judge.po", po, pot});
    std::string merged = dir.read("judge.po");
    std::remove((dir.path() + "/judge.po").c_str());
    return merged;
}

// A PO file with every string on one line.
std::string unwrapped(std::string po)
{
    for (std::size_t at; (at = po.find("\"\n\"")) != std::string::npos;) po.erase(at, 3);
    return po;
}

TEST(Update, RealPageLinksMendedTheRestAsMsgmergeLeavesIt)
{
    ScratchDir dir;
    dir.write("page.html", old_page);
    const std::string old_po = german(extracted(dir, "page.html", {"h"}));
    dir.write("de.po", old_po);
    dir.write("page.html", new_page);
    ASSERT_EQ(run_po(dir, {"extract", "-o", "new.pot", "page.html", "h"}).status, 0);
    const std::string judge = msgmerge_of(dir, "de.po", "new.pot");
    std::remove((dir.path() + "/new.pot").c_str());

    RunResult r = run_po(dir, {"update", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "de.po: 6 entries, 5 translated (2 updated through changed markup), 1 fuzzy, 0 untranslated\n");

    // The link entries: the fuzzy mark and the previous msgid gone, the new pieces in the
    // translation, a translator comment; every other byte is msgmerge's.
    std::string expected = replace_first(judge,
                                         "#. <p>\n#: page.html:6\n#, fuzzy\n"
                                         "#| msgid \"\"\n"
                                         "#| \"The pump keeps the water clear. See <a href=\\\"#listing-4-01\\\">Listing \"\n"
                                         "#| \"4-1</a> for its settings.\"\n",
                                         "# detag-po: updated through changed markup\n#. <p>\n#: page.html:6\n");
    expected = replace_first(expected, "\"href=\\\"#listing-4-01\\\">Listing 4-1</a>.\"", "\"href=\\\"#listing-4-1\\\">Listing 4-1</a>.\"");
    expected = replace_first(expected,
                             "#. <p>\n#: page.html:9\n#, fuzzy\n"
                             "#| msgid \"\"\n"
                             "#| \"Read <a href=\\\"care.html#filters\\\">the care guide</a> for the filter.\"\n",
                             "# detag-po: updated through changed markup\n#. <p>\n#: page.html:9\n");
    // The piece with its blanks as the entry has them.
    expected = replace_first(expected, "\"Zum Filter <a  href=\\\"care.html#filters\\\">die Pflegeanleitung</a> lesen.\"\n",
                             "\"Zum Filter <a href=\\\"care.html#filter-care\\\">die Pflegeanleitung</a> lesen.\"\n");
    const std::string updated = dir.read("de.po");
    EXPECT_EQ(visible(updated), visible(expected));
    // The re-worded sentence stays fuzzy, with its previous msgid, for the translator.
    EXPECT_NE(updated.find("#, fuzzy\n#| msgid \"Clean the filter <b>before</b> the first frost.\"\n"), std::string::npos);
    EXPECT_EQ(r.err, "detag-po: note: de.po:" + line_of(updated, "msgid \"\"\n\"The pump") +
                         ": 'The pump keeps the water clear. See <a...' updated through changed "
                         "markup: <a href=\"#listing-4-01\"> to <a href=\"#listing-4-1\">\n"
                         "detag-po: note: de.po:" + line_of(updated, "msgid \"\"\n\"Read") +
                         ": 'Read <a href=\"care.html#filter-care\">the care guide</a> for...' updated through changed "
                         "markup: <a href=\"care.html#filters\"> to <a href=\"care.html#filter-care\">\n"
                         "detag-po: warning: kept de.po as de.po.~1~\n");
    EXPECT_EQ(dir.read("de.po.~1~"), old_po);
    run_tool(dir, MSGFMT_BIN, {"-c", "-o", "/dev/null", "de.po"});
    EXPECT_EQ(list_files(dir.path()).size(), 3u) << "no template or merge file left behind";

    r = run_po(dir, {"build", "page.html", "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "5 of 6 entries translated (83 %), 1 fuzzy not used\n");
    EXPECT_EQ(visible(dir.read("page.de.html")),
              visible("<html lang=\"de\">\n"
                      "<head><title>Teichpumpen</title></head>\n"
                      "<body>\n"
                      "<h1>Teichpumpen</h1>\n"
                      "<p>Ersatzteile gibt es im Laden.</p>\n"
                      "<p>Die Pumpe hält das Wasser klar. Ihre Einstellungen zeigt <a href=\"#listing-4-1\">Listing 4-1</a>.</p>\n"
                      "<p>Clean the filter <b>before</b> the first hard frost.</p>\n"
                      "<p>Die Pumpe wöchentlich warten.</p>\n"
                      "<p>Zum Filter <a\n   href=\"care.html#filter-care\">die Pflegeanleitung</a> lesen.</p>\n"
                      "</body>\n"
                      "</html>\n"));

    // A second update of the same version changes nothing and keeps no second backup.
    r = run_po(dir, {"update", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("de.po"), updated);
    EXPECT_FALSE(list_files(dir.path()).count("de.po.~2~"));
}

// Which fuzzy entries are mended: the text the same, the pieces the same elements in the
// same order, only bytes inside pieces changed, and the translation holding the old pieces.
struct Mend {
    std::string label, name;
    MarkupArgs markup;
    std::string old_document, new_document;
    std::string msgid, translation; // the old entry and its translation, as the PO file quotes them
    std::string mended;             // the new msgstr as quoted; empty: the entry stays fuzzy
    std::string changes = {};       // when given, the note's pieces after "changed markup: "
};

void PrintTo(const Mend& m, std::ostream* os) { *os << m.label; }

const std::vector<Mend> mends = {
    {"link_target", "page.html", {"h"},
     "<p>Open <a href=\"setup.html#step-01\">the first step</a> of the setup now.</p>\n",
     "<p>Open <a href=\"setup.html#step-1\">the first step</a> of the setup now.</p>\n",
     "Open <a href=\\\"setup.html#step-01\\\">the first step</a> of the setup now.",
     "Jetzt <a href=\\\"setup.html#step-01\\\">den ersten Schritt</a> einrichten.",
     "Jetzt <a href=\\\"setup.html#step-1\\\">den ersten Schritt</a> einrichten."},
    // One old piece twice, become the same new piece twice; the pieces in another order.
    {"same_piece_twice", "page.html", {"h"},
     "<p>Use <a href=\"a.html\">the pump</a> or <b>the</b> <a href=\"a.html\">the filter</a> today.</p>\n",
     "<p>Use <a href=\"b.html\">the pump</a> or <b>the</b> <a href=\"b.html\">the filter</a> today.</p>\n",
     "Use <a href=\\\"a.html\\\">the pump</a> or <b>the</b> <a href=\\\"a.html\\\">the filter</a> today.",
     "Heute <a href=\\\"a.html\\\">den Filter</a> oder <b>die</b> <a href=\\\"a.html\\\">Pumpe</a> nehmen.",
     "Heute <a href=\\\"b.html\\\">den Filter</a> oder <b>die</b> <a href=\\\"b.html\\\">Pumpe</a> nehmen."},
    {"ipf_link_refid", "guide.ipf", {"i"},
     ":p.Read :link reftype=hd refid=002.the section on filters:elink. before you start.\n",
     ":p.Read :link reftype=hd refid=017.the section on filters:elink. before you start.\n",
     "Read :link reftype=hd refid=002.the section on filters:elink. before you start.",
     "Lies :link reftype=hd refid=002.den Abschnitt über Filter:elink., bevor du beginnst.",
     "Lies :link reftype=hd refid=017.den Abschnitt über Filter:elink., bevor du beginnst."},
    {"custom_piece", "notes.txt", {"c", "{", "}"},
     "Press {key Enter} to start the pump and wait.\n",
     "Press {key Return} to start the pump and wait.\n",
     "Press {key Enter} to start the pump and wait.",
     "{key Enter} drücken, um die Pumpe zu starten, und warten.",
     "{key Return} drücken, um die Pumpe zu starten, und warten."},
    // Read as build reads HTML: a comment inside the sentence is a piece of its own, whatever
    // quote it holds, and a '<' that opens no tag is text.
    {"html_comment_and_less_than_sign", "page.html", {"h"},
     "<p>Set x < 5 <!-- don't change --><a href=\"limits.html#old\">as the limits say</a> today.</p>\n",
     "<p>Set x < 5 <!-- don't change --><a href=\"limits.html#new\">as the limits say</a> today.</p>\n",
     "Set x < 5 <!-- don't change --><a href=\\\"limits.html#old\\\">as the limits say</a> today.",
     "Heute x < 5 setzen, <!-- don't change --><a href=\\\"limits.html#old\\\">wie die Grenzen sagen</a>.",
     "Heute x < 5 setzen, <!-- don't change --><a href=\\\"limits.html#new\\\">wie die Grenzen sagen</a>."},
    // A long piece: the note shows each side where they differ.
    {"long_link_target", "page.html", {"h"},
     "<p>See <a class=\"reference internal\" href=\"../commands/option_duplicates.html#syntax\">the syntax</a> first.</p>\n",
     "<p>See <a class=\"reference internal\" href=\"../commands/option_duplicates.html#usage\">the syntax</a> first.</p>\n",
     "See <a class=\\\"reference internal\\\" href=\\\"../commands/option_duplicates.html#syntax\\\">the syntax</a> first.",
     "Zuerst <a class=\\\"reference internal\\\" href=\\\"../commands/option_duplicates.html#syntax\\\">die Syntax</a> lesen.",
     "Zuerst <a class=\\\"reference internal\\\" href=\\\"../commands/option_duplicates.html#usage\\\">die Syntax</a> lesen.",
     "...duplicates.html#syntax\"> to ...duplicates.html#usage\">\n"},
    // An element marked translate="no" is one piece, read as build reads it: its new
    // content is put in, as a link's new target is.
    {"element_left_out_changed", "page.html", {"h"},
     "<p>Call <span translate=\"no\">dns.getServers()</span> to list the servers of the pond.</p>\n",
     "<p>Call <span translate=\"no\">dns.lookupServers()</span> to list the servers of the pond.</p>\n",
     "Call <span translate=\\\"no\\\">dns.getServers()</span> to list the servers of the pond.",
     "Die Server des Teichs listet <span translate=\\\"no\\\">dns.getServers()</span> auf.",
     "Die Server des Teichs listet <span translate=\\\"no\\\">dns.lookupServers()</span> auf.",
     "<span translate=\"no\">dns.getServers()</span> to <span translate=\"no\">dns.lookupServers()</span>\n"},
    // So is an element left out by --skip, which the PO file records for update and build.
    {"skipped_element_changed", "page.html", {"--skip", "code", "h"},
     "<p>Call <code>dns.getServers()</code> to list the servers of the pond.</p>\n",
     "<p>Call <code>dns.lookupServers()</code> to list the servers of the pond.</p>\n",
     "Call <code>dns.getServers()</code> to list the servers of the pond.",
     "Die Server des Teichs listet <code>dns.getServers()</code> auf.",
     "Die Server des Teichs listet <code>dns.lookupServers()</code> auf.",
     "<code>dns.getServers()</code> to <code>dns.lookupServers()</code>\n"},
    // Everything else stays fuzzy.
    {"words_changed_too", "page.html", {"h"},
     "<p>Open <a href=\"setup.html#step-01\">the first step</a> of the setup now.</p>\n",
     "<p>Open <a href=\"setup.html#step-1\">the first step</a> of the setup today.</p>\n",
     "Open <a href=\\\"setup.html#step-01\\\">the first step</a> of the setup now.",
     "Jetzt <a href=\\\"setup.html#step-01\\\">den ersten Schritt</a> einrichten.", ""},
    {"other_element", "page.html", {"h"},
     "<p>Clean the filter <b>before</b> the first frost of the year.</p>\n",
     "<p>Clean the filter <em>before</em> the first frost of the year.</p>\n",
     "Clean the filter <b>before</b> the first frost of the year.",
     "Den Filter <b>vor</b> dem ersten Frost des Jahres reinigen.", ""},
    {"one_old_piece_two_new", "page.html", {"h"},
     "<p>Use <a href=\"a.html\">the pump</a> or <a href=\"a.html\">the filter</a> today.</p>\n",
     "<p>Use <a href=\"b.html\">the pump</a> or <a href=\"c.html\">the filter</a> today.</p>\n",
     "Use <a href=\\\"a.html\\\">the pump</a> or <a href=\\\"a.html\\\">the filter</a> today.",
     "Heute <a href=\\\"a.html\\\">den Filter</a> oder <a href=\\\"a.html\\\">die Pumpe</a> nehmen.", ""},
    {"translation_lacks_a_piece", "page.html", {"h"},
     "<p>Open <a href=\"setup.html#step-01\">the first step</a> of the setup now.</p>\n",
     "<p>Open <a href=\"setup.html#step-1\">the first step</a> of the setup now.</p>\n",
     "Open <a href=\\\"setup.html#step-01\\\">the first step</a> of the setup now.",
     "Jetzt den ersten Schritt einrichten.", ""},
    // An IPF symbol is text: the link's new target does not make up for it.
    {"ipf_symbol_changed", "guide.ipf", {"i"},
     ":p.Read :link reftype=hd refid=002.pumps &amp. filters:elink. before you start the pump.\n",
     ":p.Read :link reftype=hd refid=017.pumps &colon. filters:elink. before you start the pump.\n",
     "Read :link reftype=hd refid=002.pumps &amp. filters:elink. before you start the pump.",
     "Lies :link reftype=hd refid=002.Pumpen &amp. Filter:elink., bevor du die Pumpe startest.", ""},
    // Text that looks like markup, read as build reads the segment: in a title or a textarea
    // (RCDATA) and in an attribute value it is text, and it changed.
    {"title_text_like_a_link", "page.html", {"h"},
     "<title>Read <a href=\"care.html#filters\">the care guide</a> for the filter</title>\n",
     "<title>Read <a href=\"care.html#filter-care\">the care guide</a> for the filter</title>\n",
     "Read <a href=\\\"care.html#filters\\\">the care guide</a> for the filter",
     "Zum Filter <a href=\\\"care.html#filters\\\">die Pflegeanleitung</a> lesen", ""},
    {"textarea_text_like_a_link", "page.html", {"h"},
     "<p>Note:<textarea>Read <a href=\"care.html#filters\">the care guide</a> for the filter</textarea></p>\n",
     "<p>Note:<textarea>Read <a href=\"care.html#filter-care\">the care guide</a> for the filter</textarea></p>\n",
     "Read <a href=\\\"care.html#filters\\\">the care guide</a> for the filter",
     "Zum Filter <a href=\\\"care.html#filters\\\">die Pflegeanleitung</a> lesen", ""},
    {"attribute_value_like_a_link", "page.html", {"h"},
     "<p><img src=\"pump.png\" alt=\"Read <a href='care.html#filters'>the care guide</a> for the filter\"></p>\n",
     "<p><img src=\"pump.png\" alt=\"Read <a href='care.html#filter-care'>the care guide</a> for the filter\"></p>\n",
     "Read <a href='care.html#filters'>the care guide</a> for the filter",
     "Zum Filter <a href='care.html#filters'>die Pflegeanleitung</a> lesen", ""},
    // One entry for a title and a paragraph: mended only where every segment reads markup.
    {"same_entry_in_a_title_and_a_paragraph", "page.html", {"h"},
     "<title>Read <a href=\"care.html#filters\">the care guide</a> for the filter</title>\n"
     "<p>Read <a href=\"care.html#filters\">the care guide</a> for the filter</p>\n",
     "<title>Read <a href=\"care.html#filter-care\">the care guide</a> for the filter</title>\n"
     "<p>Read <a href=\"care.html#filter-care\">the care guide</a> for the filter</p>\n",
     "Read <a href=\\\"care.html#filters\\\">the care guide</a> for the filter",
     "Zum Filter <a href=\\\"care.html#filters\\\">die Pflegeanleitung</a> lesen", ""},
};

class Mends : public ::testing::TestWithParam<Mend> {};

// Through update, and through build --use-fuzzy on the file msgmerge makes.
TEST_P(Mends, MendedOrLeftFuzzy)
{
    const Mend& m = GetParam();
    ScratchDir dir;
    dir.write(m.name, m.old_document);
    const std::string old_po = translate(extracted(dir, m.name, m.markup), m.msgid, m.translation);
    dir.write("de.po", old_po);
    dir.write(m.name, m.new_document);
    ASSERT_EQ(run_po(dir, with_markup({"extract", "-o", "new.pot", m.name}, m.markup)).status, 0);
    const std::string judge = msgmerge_of(dir, "de.po", "new.pot");
    ASSERT_NE(judge.find("#, fuzzy\n#| msgid"), std::string::npos) << "msgmerge must find the old entry";

    RunResult r = run_po(dir, with_markup({"update", m.name, "de.po"}, m.markup));
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string updated = dir.read("de.po");
    if (m.mended.empty()) {
        EXPECT_EQ(visible(updated), visible(judge));
        EXPECT_EQ(r.err, "detag-po: warning: kept de.po as de.po.~1~\n");
    } else {
        EXPECT_NE(unwrapped(updated).find("msgstr \"" + m.mended + "\"\n"), std::string::npos) << updated;
        EXPECT_EQ(updated.find("#, fuzzy"), updated.rfind("#, fuzzy")) << "only the header is fuzzy";
        EXPECT_NE(r.err.find(" updated through changed markup: " + m.changes), std::string::npos) << r.err;
        run_tool(dir, MSGFMT_BIN, {"-c", "-o", "/dev/null", "de.po"});
    }

    // build --use-fuzzy on msgmerge's file: the mended translation, or the fuzzy one as
    // it stands (its faults listed).
    dir.write("judge.po", judge);
    r = run_po(dir, with_markup({"build", "--use-fuzzy", "-o", "out", m.name, "judge.po"}, m.markup));
    if (m.mended.empty()) {
        EXPECT_EQ(r.err.find("updated through changed markup"), std::string::npos) << r.err;
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        dir.write("mended.po", updated);
        ASSERT_EQ(run_po(dir, with_markup({"build", "-o", "expected", m.name, "mended.po"}, m.markup)).status, 0);
        EXPECT_EQ(visible(dir.read("out")), visible(dir.read("expected")));
        EXPECT_NE(dir.read("out"), m.new_document);
        const std::size_t fuzzy_msgid = judge.find("\nmsgid", judge.find("#| msgid"));
        EXPECT_EQ(r.err.rfind("detag-po: note: judge.po:" + line_of(judge, judge.substr(fuzzy_msgid + 1, 30)) + ": '", 0), 0u)
            << r.err;
        EXPECT_NE(r.err.find(" updated through changed markup: "), std::string::npos) << r.err;
    }
}

INSTANTIATE_TEST_SUITE_P(MergedEntries, Mends, ::testing::ValuesIn(mends),
                         [](const ::testing::TestParamInfo<Mend>& p) { return p.param.label; });

// A PO file whose name begins with a dash is msgmerge's file to read, not its option; and
// update without msgmerge writes nothing and says why.
TEST(Update, NamesAndMsgmergeMissing)
{
    ScratchDir dir;
    dir.write("page.html", old_page);
    const std::string old_po = german(extracted(dir, "page.html", {"h"}));
    dir.write("-de.po", old_po);
    dir.write("page.html", new_page);
    RunResult r = run_po(dir, {"update", "--", "page.html", "-de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("-de.po.~1~"), old_po);
    EXPECT_NE(dir.read("-de.po").find("href=\\\"#listing-4-1\\\">Listing 4-1</a>.\""), std::string::npos);

    dir.write("de.po", old_po);
    const auto before = list_files(dir.path());
    r = testing_support::run_program(po_program, {dir.path(), {"update", "page.html", "de.po", "h"}, RLIM_INFINITY, false,
                                                  [] { ::setenv("PATH", "/nonexistent", 1); }});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "detag-po: cannot run msgmerge: No such file or directory (update needs gettext's msgmerge: install "
                     "gettext)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(list_files(dir.path()), before);

    // A document the PO file was not made for: its markup is another.
    r = run_po(dir, {"update", "page.html", "de.po", "i"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "detag-po: de.po: made for the markup 'h', but the command line names 'i': leave the markup out, or "
                     "extract the template again\ndetag-po: nothing written: 1 error\n");
    EXPECT_EQ(list_files(dir.path()), before);
}

} // namespace
