// The entries extract offers: which text is a segment, how its entry reads, and the
// template around them, byte for byte, for each markup.
#include "po_support.h"

using namespace testing_support;

namespace {

struct Extraction {
    std::string name;
    std::string document;
    MarkupArgs markup;
    std::string markup_header;
    std::string entries; // the template after its header
};

const Extraction html_page{
    "page.html",
    "<!DOCTYPE html>\n"
    "<html><head><title>Pond care</title>\n"
    "<style>p > a { color: red; }</style>\n"
    "<script>if (a < b) { run(); }</script>\n"
    "</head>\n"
    "<body>\n"
    "<!-- A comment > with a greater-than sign, not text -->\n"
    "<h2>Pond   care</h2>\n"
    "<p>Press <b>Enter</b>\n"
    "   now.</p>\n"
    "<p><b>Whole sentence in bold.</b></p>\n"
    "<p><b>First</b> and <b>second</b></p>\n"
    "<ul><li>Pond care</li>\n"
    "<li><a href=\"x.html\">See\n"
    "the guide</a><br></li></ul>\n"
    "<p>&nbsp;</p><p>42 &mdash; 17</p><p>Bell \x07 rings</p><p>Marker \x01 here</p>\n"
    "<pre>\n"
    "line one\n"
    "  line\ttwo</pre>\n"
    "<p>A \"quoted\" word and a \\ backslash</p>\n"
    "<P>Upper <SPAN>case</SPAN> tags<IMG src=a.png>.</P>\n"
    "<div>Block<div>inside</div>tail</div>\n"
    "<p>Run <span translate=\"no\">detag\n  po</span> twice.</p>\n"
    "</body></html>\n",
    {"h"},
    "h",
    "\n#. <title>\n#. <h2>\n#. <li>\n#: page.html:2 page.html:8 page.html:13\nmsgid \"Pond care\"\nmsgstr \"\"\n"
    "\n#. <p>\n#: page.html:9\nmsgid \"Press <b>Enter</b> now.\"\nmsgstr \"\"\n"
    "\n#. <p>\n#: page.html:11\nmsgid \"Whole sentence in bold.\"\nmsgstr \"\"\n"
    "\n#. <p>\n#: page.html:12\nmsgid \"<b>First</b> and <b>second</b>\"\nmsgstr \"\"\n"
    "\n#. <li>\n#: page.html:14\nmsgid \"<a href=\\\"x.html\\\">See the guide</a><br>\"\nmsgstr \"\"\n"
    "\n#. <pre>\n#: page.html:18\nmsgid \"\"\n\"line one\\n\"\n\"  line\\ttwo\"\nmsgstr \"\"\n"
    "\n#. <p>\n#: page.html:20\nmsgid \"A \\\"quoted\\\" word and a \\\\ backslash\"\nmsgstr \"\"\n"
    "\n#. <p>\n#: page.html:21\nmsgid \"Upper <SPAN>case</SPAN> tags<IMG src=a.png>.\"\nmsgstr \"\"\n"
    "\n#. <div>\n#: page.html:22\nmsgid \"Block\"\nmsgstr \"\"\n"
    "\n#. <div>\n#: page.html:22\nmsgid \"inside\"\nmsgstr \"\"\n"
    "\n#. <div>\n#: page.html:22\nmsgid \"tail\"\nmsgstr \"\"\n"
    "\n#. <p>\n#: page.html:23\nmsgid \"Run <span translate=\\\"no\\\">detag po</span> twice.\"\nmsgstr \"\"\n",
};

// The comment's colon opens a piece that runs to the period of :title., as detag reads it.
const Extraction ipf_guide{
    "guide.ipf",
    ":userdoc.\n"
    ".* A comment: with a colon\n"
    ":title.Pond care\n"
    ":h1 res=100.Getting started\n"
    ":p.Check the water &amp. the pump, and read\n"
    ":link reftype=hd refid=200.the section on fish:elink. first.\n"
    ".br\n"
    "Second line after a dot command.\n"
    ":p.:hp2.Welcome:ehp2.\n"
    ":p.:hp1.First:ehp1. and :hp1.second:ehp1.\n"
    ":xmp.\n"
    "  copy a b\n"
    "  del a\n"
    ":exmp.\n"
    ":p.Note: the colon opens a piece.\n"
    ":p.&amp.\n"
    ":euserdoc.\n",
    {"i"},
    "i",
    "\n#. :userdoc.\n#: guide.ipf:3\nmsgid \"Pond care\"\nmsgstr \"\"\n"
    "\n#. :h1.\n#: guide.ipf:4\nmsgid \"Getting started\"\nmsgstr \"\"\n"
    "\n#. :p.\n#: guide.ipf:5\nmsgid \"\"\n"
    "\"Check the water &amp. the pump, and read :link reftype=hd refid=200.the \"\n"
    "\"section on fish:elink. first.\"\nmsgstr \"\"\n"
    "\n#. :p.\n#: guide.ipf:8\nmsgid \"Second line after a dot command.\"\nmsgstr \"\"\n"
    "\n#. :p.\n#: guide.ipf:9\nmsgid \"Welcome\"\nmsgstr \"\"\n"
    "\n#. :p.\n#: guide.ipf:10\nmsgid \":hp1.First:ehp1. and :hp1.second:ehp1.\"\nmsgstr \"\"\n"
    "\n#. :xmp.\n#: guide.ipf:12\nmsgid \"\"\n\"copy a b\\n\"\n\"  del a\"\nmsgstr \"\"\n"
    "\n#. :p.\n#: guide.ipf:15\nmsgid \"Note\"\nmsgstr \"\"\n",
};

const Extraction custom_notes{
    "notes.txt",
    "Title {b}bold{/b} text\nsecond line\n\n{x}Paragraph two{y}\n\n   \nParagraph three with no pieces.\n",
    {"c", "{", "}"},
    "c { }",
    "\n#. paragraph\n#: notes.txt:1\nmsgid \"Title {b}bold{/b} text second line\"\nmsgstr \"\"\n"
    "\n#. paragraph\n#: notes.txt:4\nmsgid \"{x}Paragraph two{y}\"\nmsgstr \"\"\n"
    "\n#. paragraph\n#: notes.txt:7\nmsgid \"Paragraph three with no pieces.\"\nmsgstr \"\"\n",
};

std::string expected_template(const Extraction& e)
{
    // An IPF document of ASCII alone is read in IPF's code page, 850.
    return template_header("Translation template of " + e.name + ", made by detag-po.", e.name, e.markup_header,
                           e.markup_header == "i" ? "CP850" : "UTF-8") +
           e.entries;
}

void PrintTo(const Extraction& e, std::ostream* os) { *os << e.name; }

class Entries : public ::testing::TestWithParam<Extraction> {};

// To standard output with -o -, and nothing else written.
TEST_P(Entries, TemplateOnStandardOutput)
{
    const Extraction& e = GetParam();
    ScratchDir dir;
    dir.write(e.name, e.document);
    RunResult r = run_po(dir, with_markup({"extract", "-o", "-", e.name}, e.markup));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(visible(r.out), visible(expected_template(e)));
    EXPECT_EQ(list_files(dir.path()), (std::map<std::string, std::string>{{e.name, e.document}}));
}

// CR LF line ends give the same entries: blanks collapse, and kept line ends read "\n".
TEST_P(Entries, SameEntriesFromCrLf)
{
    const Extraction& e = GetParam();
    ScratchDir dir;
    dir.write(e.name, to_crlf(e.document));
    RunResult r = run_po(dir, with_markup({"extract", "-o", "-", e.name}, e.markup));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(visible(r.out), visible(expected_template(e)));
}

// The default name, the report, and a template that gettext's msgfmt checks clean.
TEST_P(Entries, TemplateFileBesideTheDocument)
{
    const Extraction& e = GetParam();
    ScratchDir dir;
    dir.write(e.name, e.document);
    RunResult r = run_po(dir, with_markup({"extract", e.name}, e.markup));
    const std::string pot = e.name.substr(0, e.name.rfind('.')) + ".pot";
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read(pot), expected_template(e));
    EXPECT_EQ(r.out.substr(0, pot.size() + 2), pot + ": ");
    RunResult check = run_program(MSGFMT_BIN, {dir.path(), {"-c", "--check-format", "-o", "/dev/null", pot}});
    EXPECT_EQ(check.status, 0) << check.err;
}

INSTANTIATE_TEST_SUITE_P(Markups, Entries, ::testing::Values(html_page, ipf_guide, custom_notes),
                         [](const ::testing::TestParamInfo<Extraction>& p) { return std::string(p.param.markup_header == "h" ? "html" : p.param.markup_header == "i" ? "ipf" : "custom"); });

// Several documents of one markup make one template: a text that two share is one entry
// with both places, the report counts both.
TEST(Extract, SeveralDocumentsOneTemplate)
{
    ScratchDir dir;
    dir.write("a.html", "<p>Shared text</p>\n<p>Only in a</p>\n");
    dir.write("b.html", "<h1>Only in b</h1>\n<p>Shared   text</p>\n");
    RunResult r = run_po(dir, {"extract", "-o", "site.pot", "a.html", "b.html", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "site.pot: 3 entries from 4 segments of 2 documents\n");
    EXPECT_EQ(dir.read("site.pot"),
              template_header("Translation template of a.html and 1 more, made by detag-po.", "a.html", "h") +
                  "\n#. <p>\n#: a.html:1 b.html:2\nmsgid \"Shared text\"\nmsgstr \"\"\n"
                  "\n#. <p>\n#: a.html:2\nmsgid \"Only in a\"\nmsgstr \"\"\n"
                  "\n#. <h1>\n#: b.html:1\nmsgid \"Only in b\"\nmsgstr \"\"\n");
}

// Segments alike on one line are one reference, as gettext writes it: msgcat leaves the
// template as it is.
TEST(Extract, PlacesOnOneLineOneReference)
{
    ScratchDir dir;
    dir.write("page.html", "<p>Yes</p><p>No</p><p>Yes</p>\n<p>Yes</p>\n");
    RunResult r = run_po(dir, {"extract", "page.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "page.pot: 2 entries from 4 segments of 1 document\n");
    const std::string pot = dir.read("page.pot");
    EXPECT_EQ(pot, template_header("Translation template of page.html, made by detag-po.", "page.html", "h") +
                       "\n#. <p>\n#: page.html:1 page.html:2\nmsgid \"Yes\"\nmsgstr \"\"\n"
                       "\n#. <p>\n#: page.html:1\nmsgid \"No\"\nmsgstr \"\"\n");
    EXPECT_EQ(run_program(MSGCAT_BIN, {dir.path(), {"page.pot"}}).out, pot) << "msgcat rewrites the template";
}

// Text with a control byte (one other than TAB, CR and LF; DEL too) is offered nowhere,
// wherever the byte stands in a long sentence; TABs and line ends are blanks.
TEST(Extract, TextWithControlBytesLeftOut)
{
    ScratchDir dir;
    dir.write("page.html", "<p>A long sentence of words before the bell \x07 rings</p>\n"
                           "<p>A long sentence of words before the delete \x7F key</p>\n"
                           "<p>A long sentence\twith tabs,\r\nline ends\nand more words at its end</p>\n"
                           "<p>A sentence that ends in an escape\x1B</p>\n"
                           "<p>A sentence with an escape \x1B and a unit separator \x1F in it</p>\n"
                           "<p>\x01 A sentence that begins with a control byte</p>\n"
                           "<p>Nearly the last byte of eight\x1F.</p>\n");
    RunResult r = run_po(dir, {"extract", "-o", "-", "page.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, template_header("Translation template of page.html, made by detag-po.", "page.html", "h") +
                         "\n#. <p>\n#: page.html:3\nmsgid \"A long sentence with tabs, line ends and more words at its end\"\n"
                         "msgstr \"\"\n");
}

} // namespace

namespace {

// Document names as gettext writes them: one with a blank between U+2068 and U+2069, so
// that a reader does not part it at the blank; control bytes as '?', so that no name can
// begin a line of its own. Built with that template, a document finds its own entries.
TEST(Extract, DocumentNamesAsGettextWritesThem)
{
    ScratchDir dir;
    const std::string odd_name = "new\nline.html";
    dir.write(odd_name, "<p>Shared text</p>\n<p>Only here</p>\n");
    dir.write("my page.html", "<p>Shared text</p>\n");
    RunResult r = run_po(dir, {"extract", "-o", "site.pot", odd_name, "my page.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pot = dir.read("site.pot");
    const std::string header = template_header("Translation template of new\n# line.html and 1 more, made by detag-po.",
                                               "new?line.html", "h");
    EXPECT_EQ(pot, header +
                       "\n#. <p>\n#: new?line.html:1 \u2068my page.html\u2069:1\nmsgid \"Shared text\"\nmsgstr \"\"\n"
                       "\n#. <p>\n#: new?line.html:2\nmsgid \"Only here\"\nmsgstr \"\"\n");
    RunResult cat = run_program(MSGCAT_BIN, {dir.path(), {"site.pot"}});
    EXPECT_EQ(cat.out, pot) << "msgcat rewrites the template";

    dir.write("de.po", translate(replace_first(pot, "\"Language: \\n\"", "\"Language: de\\n\""), "Shared text", "Gemeinsam"));
    r = run_po(dir, {"build", "my page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(dir.read("my page.de.html"), "<p>Gemeinsam</p>\n");
}

} // namespace

namespace {

// The template's strings wrapped as gettext wraps them, however long: texts of every length
// around the width of one line (71 bytes after "msgid "), with escapes, characters of
// several bytes and of two columns, and words too long for a line. msgcat rewrites a string
// it would wrap otherwise.
TEST(Extract, StringsOfEveryLengthWrappedAsGettextWrapsThem)
{
    const std::vector<std::string> words{"pond", "\"care\"", "back\\slash", "caf\u00e9", "\u65e5\u672c\u8a9e",
                                         "word-with-hyphens", "(note)", "100%", std::string(90, 'x')};
    std::string page;
    std::size_t paragraphs = 0;
    for (std::size_t length = 40; length <= 170; ++length) {
        for (std::size_t first = 0; first < words.size(); ++first) {
            std::string text = "A";
            for (std::size_t w = first; text.size() < length; ++w) text += " " + words[w % words.size()];
            text.resize(length);
            while (!text.empty() && (static_cast<unsigned char>(text.back()) >= 0x80 || text.back() == '\\' ||
                                     text.back() == ' '))
                text.pop_back(); // no cut character, no blank or lone backslash at the end
            page += "<p>" + text + "</p>\n";
            ++paragraphs;
        }
    }
    ScratchDir dir;
    dir.write("long.html", page);
    RunResult r = run_po(dir, {"extract", "-o", "long.pot", "long.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pot = dir.read("long.pot");
    EXPECT_GT(pot.size(), page.size());
    RunResult cat = run_program(MSGCAT_BIN, {dir.path(), {"long.pot"}});
    ASSERT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, pot) << "msgcat rewraps the template of " << paragraphs << " paragraphs";
}

// Preformatted text keeps its runs of blanks, and a line ends after the whole run: runs of
// every length from one to many, ending about the width of a line.
TEST(Extract, RunsOfBlanksWrappedAsGettextWrapsThem)
{
    std::string page;
    for (std::size_t blanks = 1; blanks <= 12; ++blanks) {
        for (std::size_t length = 60; length <= 160; ++length) {
            std::string text = "A";
            for (std::size_t w = 0; text.size() < length; ++w) text += std::string(blanks + w % 3, ' ') + "word";
            text.resize(length);
            while (text.back() == ' ') text.pop_back();
            page += "<pre>" + text + "</pre>\n";
        }
    }
    ScratchDir dir;
    dir.write("blanks.html", page);
    RunResult r = run_po(dir, {"extract", "-o", "blanks.pot", "blanks.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pot = dir.read("blanks.pot");
    EXPECT_NE(pot.find("     word"), std::string::npos) << "the runs of blanks stay in the template";
    RunResult cat = run_program(MSGCAT_BIN, {dir.path(), {"blanks.pot"}});
    ASSERT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, pot) << "msgcat rewraps the template";
}

} // namespace
