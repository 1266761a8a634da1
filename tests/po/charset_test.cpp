// Documents in other charsets than UTF-8: the PO files are UTF-8, the translated document
// stays in the document's charset, untranslated entries are its own bytes; a character the
// charset cannot hold; a charset that differs from the template's.
#include "po_support.h"

using namespace testing_support;

namespace {

struct CharsetCase {
    std::string label, name;
    std::string utf8_document;      // as UTF-8; the file holds it in `charset`
    std::string utf8_pseudo;        // what the pseudo-translation makes of it
    const char* charset;
    std::vector<std::string> charset_args; // how build and extract are told the charset
    MarkupArgs markup;
    std::string recorded;           // X-Detag-Charset
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.label; }

const CharsetCase cp850_ipf{
    "cp850_ipf", "guide.ipf",
    ":userdoc.\n:title.Größe des Teichs\n:p.Die Pumpe läuft :hp2.während:ehp2. des Tages.\n:p.Café für Gäste.\n:euserdoc.\n",
    ":userdoc.\n:title.gRößE DES tEICHS\n:p.dIE pUMPE LäUFT :hp2.WäHREND:ehp2. DES tAGES.\n:p.cAFé FüR gäSTE.\n:euserdoc.\n",
    "CP850", {"--charset", "CP850"}, {"i"}, "CP850"};

const CharsetCase latin1_html{
    "latin1_html", "page.html",
    "<html><head><meta charset=\"iso-8859-1\"><title>Größe</title></head>\n"
    "<body><p>Die Pumpe läuft <b>während</b> des Tages.</p><img alt=\"Café für Gäste\"></body></html>\n",
    "<html><head><meta charset=\"iso-8859-1\"><title>gRößE</title></head>\n"
    "<body><p>dIE pUMPE LäUFT <b>WäHREND</b> DES tAGES.</p><img alt=\"cAFé FüR gäSTE\"></body></html>\n",
    "ISO-8859-1", {}, {"h"}, "iso-8859-1"};

class Charsets : public ::testing::TestWithParam<CharsetCase> {
protected:
    std::vector<std::string> command(const std::vector<std::string>& words) const
    {
        const CharsetCase& c = GetParam();
        std::vector<std::string> args{words.front()};
        args.insert(args.end(), c.charset_args.begin(), c.charset_args.end());
        args.insert(args.end(), words.begin() + 1, words.end());
        return with_markup(args, c.markup);
    }
    ScratchDir dir;
};

TEST_P(Charsets, ExtractPseudoTranslateBuild)
{
    const CharsetCase& c = GetParam();
    const std::string document = in_charset(c.utf8_document, c.charset);
    ASSERT_NE(document, c.utf8_document) << "the fixture must hold characters beyond ASCII";
    dir.write(c.name, document);
    RunResult r = run_po(dir, command({"extract", "-o", "doc.pot", c.name}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pot = dir.read("doc.pot");
    EXPECT_NE(pot.find("\"X-Detag-Charset: " + c.recorded + "\\n\""), std::string::npos);
    EXPECT_NE(pot.find("msgid \"Größe"), std::string::npos) << "entries are UTF-8";
    run_tool(dir, MSGFMT_BIN, {"-c", "-o", "/dev/null", "doc.pot"});

    // Untranslated, and translated as English: the document's own bytes.
    r = run_po(dir, command({"build", "-o", "same", c.name, "doc.pot"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("same") == document);
    english_translation(dir, "doc.pot", "en.po");
    r = run_po(dir, command({"build", "-o", "same_en", c.name, "en.po"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("same_en") == document);

    // Translated: in the document's charset.
    pseudo_translation(dir, "doc.pot", "xx.po", c.markup);
    r = run_po(dir, command({"build", "-o", "translated", c.name, "xx.po"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(visible(dir.read("translated")), visible(in_charset(c.utf8_pseudo, c.charset)));
}

INSTANTIATE_TEST_SUITE_P(CharsetDocuments, Charsets, ::testing::Values(cp850_ipf, latin1_html),
                         [](const ::testing::TestParamInfo<CharsetCase>& p) { return p.param.label; });

// A character the charset cannot hold: a numeric character reference in HTML, an error
// naming the entry in IPF.
TEST(Charsets, CharacterTheCharsetCannotHold)
{
    ScratchDir dir;
    dir.write("page.html", in_charset(latin1_html.utf8_document, "ISO-8859-1"));
    std::string po = extracted(dir, "page.html", {"h"});
    dir.write("de.po", translate(translate(po, "Größe", "Größe in €"), "Café für Gäste", "Gäste – willkommen"));
    RunResult r = run_po(dir, {"build", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string german = replace_first(latin1_html.utf8_document, "<html>", "<html lang=\"de\">");
    const std::string expected = replace_first(replace_first(german, "<title>Größe", "<title>Größe in &#8364;"),
                                               "alt=\"Café für Gäste\"", "alt=\"Gäste &#8211; willkommen\"");
    EXPECT_EQ(visible(dir.read("page.de.html")), visible(in_charset(expected, "ISO-8859-1")));

    dir.write("guide.ipf", in_charset(cp850_ipf.utf8_document, "CP850"));
    po = extracted(dir, "guide.ipf", {"--charset", "CP850", "i"});
    dir.write("de.po", translate(po, "Café für Gäste.", "Kaffee für 2 €."));
    r = run_po(dir, {"build", "--charset", "CP850", "guide.ipf", "de.po", "i"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "detag-po: de.po:" + line_of(po, "msgid \"Café") +
                         ": the translation of 'Café für Gäste.' holds '€', which CP850 cannot hold\n"
                         "detag-po: nothing written: 1 error\n");
    EXPECT_FALSE(list_files(dir.path()).count("guide.de.ipf"));
}

TEST(Charsets, DifferentFromTheTemplatesOrUnknown)
{
    ScratchDir dir;
    dir.write("guide.ipf", in_charset(cp850_ipf.utf8_document, "CP850"));
    dir.write("de.po", extracted(dir, "guide.ipf", {"--charset", "CP850", "i"}));
    RunResult r = run_po(dir, {"build", "--charset", "CP437", "guide.ipf", "de.po", "i"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "detag-po: de.po: made for a document in CP850, but the command line names --charset CP437: leave "
                     "--charset out, or extract the template again\n");
    r = run_po(dir, {"extract", "--charset", "NO-SUCH-CHARSET", "guide.ipf", "i"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "detag-po: guide.ipf: iconv knows no charset 'NO-SUCH-CHARSET' (from --charset; iconv --list names "
                     "them)\n");
    EXPECT_EQ(list_files(dir.path()).size(), 2u);
}

// IPF help is in code page 850: a document that is ASCII or not UTF-8 is read in it unless
// --charset names another, and build takes the charset and the markup from the header, so
// that no translation goes into such a document in UTF-8.
struct IpfCharset {
    std::string label;
    std::string document;             // the file's bytes
    std::vector<std::string> extract; // extract's options
    std::string recorded;             // X-Detag-Charset, as extract writes it
    std::string written_as;           // the header's record when build runs (an older template's)
    std::vector<std::string> build;   // build's options; no markup letter
    std::string expected;             // the translated document
};

void PrintTo(const IpfCharset& c, std::ostream* os) { *os << c.label; }

const std::string ascii_guide = ":userdoc.\n:p.Fix the pump weekly.\n:euserdoc.\n";
const std::string ascii_guide_de = ":userdoc.\n:p.Die Pumpe w\x94" "chentlich warten.\n:euserdoc.\n";

const std::vector<IpfCharset> ipf_charsets = {
    {"not_utf8_is_cp850", in_charset(":userdoc.\n:p.Die Gäste kommen.\n:p.Fix the pump weekly.\n:euserdoc.\n", "CP850"), {},
     "CP850", "CP850", {}, in_charset(":userdoc.\n:p.Die Gäste kommen.\n:p.Die Pumpe wöchentlich warten.\n:euserdoc.\n", "CP850")},
    {"ascii_is_cp850", ascii_guide, {}, "CP850", "CP850", {}, ascii_guide_de},
    // A template made when ASCII was read as UTF-8.
    {"ascii_with_an_older_utf8_template", ascii_guide, {}, "CP850", "UTF-8", {}, ascii_guide_de},
    {"utf8_stays_utf8", ":userdoc.\n:title.Größe\n:p.Fix the pump weekly.\n:euserdoc.\n", {}, "UTF-8", "UTF-8", {},
     ":userdoc.\n:title.Größe\n:p.Die Pumpe wöchentlich warten.\n:euserdoc.\n"},
    {"utf8_when_named", ascii_guide, {"--charset", "UTF-8"}, "UTF-8", "UTF-8", {"--charset", "UTF-8"},
     ":userdoc.\n:p.Die Pumpe wöchentlich warten.\n:euserdoc.\n"},
};

class IpfCharsets : public ::testing::TestWithParam<IpfCharset> {};

TEST_P(IpfCharsets, ReadAndWrittenInIpfsCodePage)
{
    const IpfCharset& c = GetParam();
    ScratchDir dir;
    dir.write("guide.ipf", c.document);
    std::vector<std::string> extract{"extract", "-o", "-"};
    extract.insert(extract.end(), c.extract.begin(), c.extract.end());
    extract.insert(extract.end(), {"guide.ipf", "i"});
    RunResult r = run_po(dir, extract);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string recorded = "\"X-Detag-Charset: " + c.recorded + "\\n\"";
    EXPECT_NE(r.out.find(recorded), std::string::npos) << r.out;
    std::string po = replace_first(r.out, "\"Language: \\n\"", "\"Language: de\\n\"");
    po = replace_first(po, recorded, "\"X-Detag-Charset: " + c.written_as + "\\n\"");
    dir.write("de.po", translate(po, "Fix the pump weekly.", "Die Pumpe wöchentlich warten."));
    std::vector<std::string> build{"build"};
    build.insert(build.end(), c.build.begin(), c.build.end());
    build.insert(build.end(), {"guide.ipf", "de.po"});
    r = run_po(dir, build);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(visible(dir.read("guide.de.ipf")), visible(c.expected));
}

INSTANTIATE_TEST_SUITE_P(IpfDocuments, IpfCharsets, ::testing::ValuesIn(ipf_charsets),
                         [](const ::testing::TestParamInfo<IpfCharset>& p) { return p.param.label; });

// Several documents in one template: one of ASCII alone goes with any charset, and the
// template records that of the others; documents of two charsets are refused.
TEST(IpfCharsets, SeveralDocumentsOneCharset)
{
    ScratchDir dir;
    dir.write("ascii.ipf", ascii_guide);
    dir.write("utf8.ipf", ":userdoc.\n:title.Größe\n:euserdoc.\n");
    dir.write("cp850.ipf", in_charset(":userdoc.\n:title.Größe\n:euserdoc.\n", "CP850"));
    RunResult r = run_po(dir, {"extract", "-o", "-", "ascii.ipf", "utf8.ipf", "i"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"X-Detag-Charset: UTF-8\\n\""), std::string::npos) << r.out;
    r = run_po(dir, {"extract", "-o", "-", "ascii.ipf", "cp850.ipf", "utf8.ipf", "i"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "detag-po: utf8.ipf is in UTF-8, cp850.ipf in CP850: extract documents of one charset into one template\n");
}

} // namespace
