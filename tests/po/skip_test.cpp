// extract --skip NAME: the content of the elements named is left out of the template, as
// that of an element marked translate="no"; the template records them (X-Detag-Skip) and
// build and update read the document the same way, or refuse a command line that names
// others. IPF leaves out the elements that have an end tag; custom markup names none.
#include "po_support.h"

using namespace testing_support;

namespace {

const std::string page =
    "<html><body>\n"
    "<h1>Pond tools</h1>\n"
    "<pre>\n"
    "  pump --start\n"
    "  pump --stop</pre>\n"
    "<p>Run it <b>daily</b>.</p>\n"
    "<p><code>pump.stop()</code></p>\n"
    "<p>Use <code>a <code>b</code> still code</code> here.</p>\n"
    "<PRE><code>let a = b;</code></PRE>\n"
    "<p title=\"Tip\"><code title=\"Nor this\">x</code>Kept.</p>\n"
    "</body></html>\n";

const std::string page_entries =
    "\n#. <h1>\n#: page.html:2\nmsgid \"Pond tools\"\nmsgstr \"\"\n"
    "\n#. <p>\n#: page.html:6\nmsgid \"Run it <b>daily</b>.\"\nmsgstr \"\"\n"
    "\n#. <p>\n#: page.html:8\nmsgid \"Use <code>a <code>b</code> still code</code> here.\"\nmsgstr \"\"\n"
    "\n#. attribute title of <p>\n#: page.html:10\nmsgid \"Tip\"\nmsgstr \"\"\n"
    "\n#. <p>\n#: page.html:10\nmsgid \"<code title=\\\"Nor this\\\">x</code>Kept.\"\nmsgstr \"\"\n";

// The template names the elements once each, in order, whatever the command line's case
// and order; build and update take them from it. A block element left out is no entry; an
// inline one stays in its sentence as one piece, its attributes and the elements of its
// name inside it with it, which the translation keeps whole and may move.
TEST(Skip, HtmlTemplateRecordsThemAndBuildReadsThemBack)
{
    ScratchDir dir;
    dir.write("page.html", page);
    RunResult r = run_po(dir, {"extract", "--skip", "pre", "--skip", "CODE", "--skip", "pre", "page.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "page.pot: 5 entries from 5 segments of 1 document\n");
    const std::string pot = dir.read("page.pot");
    EXPECT_EQ(visible(pot), visible(template_header("Translation template of page.html, made by detag-po.", "page.html",
                                                    "h", "UTF-8", "code pre") +
                                    page_entries));
    run_tool(dir, MSGFMT_BIN, {"-c", "--check-format", "-o", "/dev/null", "page.pot"});
    EXPECT_EQ(run_program(MSGCAT_BIN, {dir.path(), {"page.pot"}}).out, pot) << "msgcat rewrites the template";

    r = run_po(dir, {"build", "-o", "same.html", "page.html", "page.pot", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("same.html") == page) << visible(dir.read("same.html"));
    english_translation(dir, "page.pot", "en.po");
    r = run_po(dir, {"build", "-o", "from_msgen.html", "page.html", "en.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("from_msgen.html") == page) << visible(dir.read("from_msgen.html"));

    std::string po = replace_first(pot, "\"Language: \\n\"", "\"Language: de\\n\"");
    po = translate(translate(po, "Pond tools", "Teichwerkzeuge"), "Run it <b>daily</b>.", "<b>Täglich</b> ausführen.");
    po = translate(po, "Use <code>a <code>b</code> still code</code> here.", "Hier <code>a <code>b</code> still code</code> nehmen.");
    dir.write("de.po", translate(po, "<code title=\\\"Nor this\\\">x</code>Kept.", "<code title=\\\"Nor this\\\">x</code>Bleibt."));
    std::string german = replace_first(replace_first(page, "<html>", "<html lang=\"de\">"), "Pond tools", "Teichwerkzeuge");
    german = replace_first(replace_first(german, "Run it <b>daily</b>.", "<b>Täglich</b> ausführen."), "Kept.", "Bleibt.");
    german = replace_first(german, "Use <code>a <code>b</code> still code</code> here.", "Hier <code>a <code>b</code> still code</code> nehmen.");
    for (const std::vector<std::string>& skip : {std::vector<std::string>{}, {"--skip", "code", "--skip", "Pre"}}) {
        std::vector<std::string> args{"build"};
        args.insert(args.end(), skip.begin(), skip.end());
        args.insert(args.end(), {"page.html", "de.po", "h"});
        r = run_po(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "4 of 5 entries translated (80 %), 0 fuzzy not used\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(visible(dir.read("page.de.html")), visible(german));
    }
}

// update makes the new template as extract made the old one: the new page's code stays out.
TEST(Skip, UpdateReadsThemBack)
{
    ScratchDir dir;
    dir.write("page.html", page);
    ASSERT_EQ(run_po(dir, {"extract", "--skip", "pre", "--skip", "code", "page.html", "h"}).status, 0);
    dir.write("de.po", translate(dir.read("page.pot"), "Pond tools", "Teichwerkzeuge"));
    dir.write("page.html", replace_first(page, "<p>Run it", "<pre>pump --help</pre>\n<p>New <code>code</code>.</p>\n<p>Run it"));
    RunResult r = run_po(dir, {"update", "page.html", "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "de.po: 6 entries, 1 translated (0 updated through changed markup), 0 fuzzy, 5 untranslated\n");
    const std::string updated = dir.read("de.po");
    EXPECT_NE(updated.find("\"X-Detag-Skip: code pre\\n\""), std::string::npos) << updated;
    EXPECT_NE(updated.find("msgid \"New <code>code</code>.\""), std::string::npos) << updated;
    EXPECT_EQ(updated.find("pump --help"), std::string::npos) << updated;
}

// An entry that is all one code element keeps its comment through msgcat and msgmerge.
TEST(Skip, CodeCommentKeptByGettextsTools)
{
    ScratchDir dir;
    dir.write("page.html", "<p><code>dns.getServers()</code></p>\n<p>Text.</p>\n");
    ASSERT_EQ(run_po(dir, {"extract", "page.html", "h"}).status, 0);
    const std::string pot = dir.read("page.pot");
    const std::string code_entry = "\n#. <p>\n#. code\n#: page.html:1\nmsgid \"dns.getServers()\"\nmsgstr \"\"\n";
    EXPECT_NE(pot.find(code_entry), std::string::npos) << pot;
    EXPECT_EQ(run_program(MSGCAT_BIN, {dir.path(), {"page.pot"}}).out, pot) << "msgcat rewrites the template";
    dir.write("de.po", translate(pot, "Text.", "Text auf Deutsch."));
    dir.write("page.html", "<h1>Title</h1>\n<p><code>dns.getServers()</code></p>\n<p>Text.</p>\n");
    RunResult r = run_po(dir, {"update", "page.html", "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(dir.read("de.po").find(replace_first(code_entry, "page.html:1", "page.html:2")), std::string::npos)
        << dir.read("de.po");
    run_tool(dir, MSGFMT_BIN, {"-c", "-o", "/dev/null", "de.po"});
}

// A template made when an inline element left out cut its sentence: msgmerge carries the
// halves' translations as a fuzzy entry of the whole sentence and an obsolete one, for the
// translator to redo; build uses neither.
TEST(Skip, TemplateThatCutTheSentenceCarriedAsFuzzy)
{
    ScratchDir dir;
    const std::string old_page = "<p>Call <code>dns.getServers()</code> to list the servers of the pond.</p>\n";
    dir.write("page.html", old_page);
    const std::string header = replace_first(
        template_header("Translation template of page.html, made by detag-po.", "page.html", "h", "UTF-8", "code"),
        "\"Language: \\n\"", "\"Language: de\\n\"");
    dir.write("de.po", header +
                           "\n#. <p>\n#: page.html:1\nmsgid \"Call\"\nmsgstr \"Aufrufen\"\n"
                           "\n#. <p>\n#: page.html:1\nmsgid \"to list the servers of the pond.\"\n"
                           "msgstr \"um die Server des Teichs zu listen.\"\n");
    RunResult r = run_po(dir, {"update", "page.html", "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "de.po: 1 entries, 0 translated (0 updated through changed markup), 1 fuzzy, 0 untranslated\n");
    const std::string updated = dir.read("de.po");
    EXPECT_NE(updated.find("#, fuzzy\n#| msgid \"to list the servers of the pond.\"\n"
                           "msgid \"Call <code>dns.getServers()</code> to list the servers of the pond.\"\n"
                           "msgstr \"um die Server des Teichs zu listen.\"\n"),
              std::string::npos)
        << updated;
    EXPECT_NE(updated.find("#~ msgid \"Call\"\n#~ msgstr \"Aufrufen\"\n"), std::string::npos) << updated;
    r = run_po(dir, {"build", "-o", "page.de.html", "page.html", "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("page.de.html"), old_page);
}

const std::string guide =
    ":userdoc.\n"
    ":h1.Pond tools\n"
    ":p.Run the pump.\n"
    ":xmp.\n"
    "  pump start\n"
    ".* the comment's :exmp. ends nothing\n"
    "  pump stop\n"
    ":exmp.\n"
    ":p.After the example.\n"
    ":cgraphic.\n"
    "+--+\n"
    "|ab|\n"
    "+--+\n"
    ":ecgraphic.\n"
    ":p.Done :hp2.now:ehp2..\n"
    ":ul.\n"
    ":li.Skipped item\n"
    ":ul.\n"
    ":li.Nested item\n"
    ":eul.\n"
    ":li.Still skipped\n"
    ":eul.\n"
    ":euserdoc.\n";

// IPF: the elements that have an end tag, the text in them and their dot lines, the
// elements of their name inside them.
TEST(Skip, IpfElementsWithEndTags)
{
    ScratchDir dir;
    dir.write("guide.ipf", guide);
    RunResult r = run_po(dir, {"extract", "-o", "-", "--skip", "xmp", "--skip", "cgraphic", "--skip", "ul", "guide.ipf", "i"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(visible(r.out),
              visible(template_header("Translation template of guide.ipf, made by detag-po.", "guide.ipf", "i", "CP850",
                                      "cgraphic ul xmp") +
                      "\n#. :h1.\n#: guide.ipf:2\nmsgid \"Pond tools\"\nmsgstr \"\"\n"
                      "\n#. :p.\n#: guide.ipf:3\nmsgid \"Run the pump.\"\nmsgstr \"\"\n"
                      "\n#. :p.\n#: guide.ipf:9\nmsgid \"After the example.\"\nmsgstr \"\"\n"
                      "\n#. :p.\n#: guide.ipf:15\nmsgid \"Done :hp2.now:ehp2..\"\nmsgstr \"\"\n"));
    dir.write("de.po", translate(replace_first(r.out, "\"Language: \\n\"", "\"Language: de\\n\""), "Run the pump.",
                                 "Die Pumpe einschalten."));
    r = run_po(dir, {"build", "guide.ipf", "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 of 4 entries translated (25 %), 0 fuzzy not used\n");
    EXPECT_EQ(dir.read("guide.de.ipf"), replace_first(guide, "Run the pump.", "Die Pumpe einschalten."));
}

const std::string inline_guide =
    ":userdoc.\n"
    ":p.Press :hp2.Enter:ehp2. to start the :hp2.pump\n"
    "  now:ehp2..\n"
    ":p.Before :hp2.cut\n"
    ".* a dot line inside ends the sentence\n"
    "after:ehp2. the end.\n"
    ":p.:hp2.Only:ehp2.\n"
    ":euserdoc.\n";

// IPF: a skipped element inside a paragraph stays in its sentence as one piece, which the
// translation keeps whole and may move; one that a dot line cuts ends its sentence where
// it begins, as a dot line does; a paragraph of nothing else is no entry.
TEST(Skip, IpfInlineElementStaysInItsSentence)
{
    ScratchDir dir;
    dir.write("guide.ipf", inline_guide);
    RunResult r = run_po(dir, {"extract", "--skip", "hp2", "guide.ipf", "i"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pot = dir.read("guide.pot");
    EXPECT_EQ(visible(pot),
              visible(template_header("Translation template of guide.ipf, made by detag-po.", "guide.ipf", "i", "CP850",
                                      "hp2") +
                      "\n#. :p.\n#: guide.ipf:2\nmsgid \"Press :hp2.Enter:ehp2. to start the :hp2.pump now:ehp2..\"\n"
                      "msgstr \"\"\n"
                      "\n#. :p.\n#: guide.ipf:4\nmsgid \"Before\"\nmsgstr \"\"\n"
                      "\n#. :p.\n#: guide.ipf:6\nmsgid \"the end.\"\nmsgstr \"\"\n"));
    r = run_po(dir, {"build", "-o", "same.ipf", "guide.ipf", "guide.pot"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("same.ipf") == inline_guide) << visible(dir.read("same.ipf"));
    english_translation(dir, "guide.pot", "en.po");
    r = run_po(dir, {"build", "-o", "from_msgen.ipf", "guide.ipf", "en.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("from_msgen.ipf") == inline_guide) << visible(dir.read("from_msgen.ipf"));

    const std::string po = replace_first(pot, "\"Language: \\n\"", "\"Language: de\\n\"");
    const std::string msgid = "Press :hp2.Enter:ehp2. to start the :hp2.pump now:ehp2..";
    dir.write("de.po", translate(po, msgid, ":hp2.pump now:ehp2. mit :hp2.Enter:ehp2. starten."));
    r = run_po(dir, {"build", "guide.ipf", "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(visible(dir.read("guide.de.ipf")),
              visible(replace_first(inline_guide, "Press :hp2.Enter:ehp2. to start the :hp2.pump\n  now:ehp2..",
                                    ":hp2.pump\n  now:ehp2. mit :hp2.Enter:ehp2. starten.")));

    // The piece's content is the document's: a translation that changes it is refused.
    const std::string changed = translate(po, msgid, ":hp2.pump now:ehp2. mit :hp2.Eingabe:ehp2. starten.");
    dir.write("changed.po", changed);
    const auto before = list_files(dir.path());
    r = run_po(dir, {"build", "-o", "changed.ipf", "guide.ipf", "changed.po"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "detag-po: changed.po:" + line_of(changed, "msgid \"Press") +
                         ": the translation of 'Press :hp2.Enter:ehp2. to start the...' changes :hp2.Enter:ehp2. to "
                         ":hp2.Eingabe:ehp2.\n"
                         "detag-po: nothing written: 1 error\n");
    EXPECT_EQ(list_files(dir.path()), before);
}

struct Refusal {
    std::string label;
    std::string made_with; // X-Detag-Skip of the PO file; "-" for none
    std::vector<std::string> args;
    std::string err;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

class SkipRefused : public ::testing::TestWithParam<Refusal> {};

// A command line that names other elements than the PO file records, or a record that
// names none: nothing is written.
TEST_P(SkipRefused, NothingWritten)
{
    const Refusal& c = GetParam();
    ScratchDir dir;
    dir.write("page.html", page);
    std::string po = replace_first(extracted(dir, "page.html", {"h"}), "\"X-Detag-Charset: UTF-8\\n\"\n",
                                   "\"X-Detag-Charset: UTF-8\\n\"\n" +
                                       (c.made_with == "-" ? std::string() : "\"X-Detag-Skip: " + c.made_with + "\\n\"\n"));
    dir.write("de.po", po);
    const auto before = list_files(dir.path());
    RunResult r = run_po(dir, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(list_files(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Records, SkipRefused,
    ::testing::Values(
        Refusal{"build_names_fewer", "code pre", {"build", "--skip", "pre", "page.html", "de.po", "h"},
                "detag-po: de.po: made with --skip code pre, but the command line names --skip pre: leave --skip out, or "
                "extract the template again\n"},
        Refusal{"build_names_some_where_none_were", "-", {"build", "--skip", "pre", "page.html", "de.po"},
                "detag-po: de.po: made without --skip, but the command line names --skip pre: leave --skip out, or "
                "extract the template again\n"},
        Refusal{"update_names_others", "pre", {"update", "--skip", "code", "page.html", "de.po"},
                "detag-po: de.po: made with --skip pre, but the command line names --skip code: leave --skip out, or "
                "extract the template again\n"
                "detag-po: nothing written: 1 error\n"},
        Refusal{"record_of_no_names", "pre 1x", {"build", "page.html", "de.po"},
                "detag-po: de.po: the header records the elements left out 'pre 1x' (X-Detag-Skip), which are no element "
                "names\n"}),
    [](const ::testing::TestParamInfo<Refusal>& p) { return p.param.label; });

} // namespace
