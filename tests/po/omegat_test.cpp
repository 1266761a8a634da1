// A translator's day in OmegaT: the template goes into an OmegaT project, OmegaT's console
// mode fills it from the project's translation memory and writes its own form of the PO file
// (header unwrapped, the template's fuzzy mark dropped, long strings on one line), and
// detag-po builds the page from that file and carries it to a new version of the page.
#include "po_support.h"

#include <cstdlib>
#include <sys/stat.h>
#include <utility>

using namespace testing_support;

namespace {

// An entry's msgid as OmegaT shows it, and the German it is given.
using Pair = std::pair<std::string, std::string>;

std::string xml_escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The project's translation memory, as OmegaT keeps it.
std::string project_memory(const std::vector<Pair>& pairs)
{
    std::string tmx = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE tmx SYSTEM \"tmx11.dtd\">\n<tmx version=\"1.1\">\n"
                      "<header creationtool=\"OmegaT\" o-tmf=\"OmegaT TMX\" adminlang=\"EN-US\" datatype=\"plaintext\" "
                      "creationtoolversion=\"3.6\" segtype=\"paragraph\" srclang=\"EN-US\"/>\n<body>\n";
    for (const auto& [source, german] : pairs)
        tmx += "<tu><tuv lang=\"EN-US\"><seg>" + xml_escaped(source) + "</seg></tuv><tuv lang=\"DE\"><seg>" +
               xml_escaped(german) + "</seg></tuv></tu>\n";
    return tmx + "</body>\n</tmx>\n";
}

const std::string project_file = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                 "<omegat>\n<project version=\"1.0\">\n"
                                 "<source_dir>__DEFAULT__</source_dir>\n<target_dir>__DEFAULT__</target_dir>\n"
                                 "<tm_dir>__DEFAULT__</tm_dir>\n<glossary_dir>__DEFAULT__</glossary_dir>\n"
                                 "<glossary_file>__DEFAULT__</glossary_file>\n<dictionary_dir>__DEFAULT__</dictionary_dir>\n"
                                 "<source_lang>EN-US</source_lang>\n<target_lang>DE</target_lang>\n"
                                 "<source_tok>org.omegat.tokenizer.LuceneEnglishTokenizer</source_tok>\n"
                                 "<target_tok>org.omegat.tokenizer.LuceneGermanTokenizer</target_tok>\n"
                                 "<sentence_seg>false</sentence_seg>\n"
                                 "<support_default_translations>true</support_default_translations>\n"
                                 "<remove_tags>false</remove_tags>\n</project>\n</omegat>\n";

// Puts the template `pot` of `dir` into an OmegaT project whose memory holds `pairs`, runs
// OmegaT's console translation and gives the PO file it writes.
std::string translated_by_omegat(const ScratchDir& dir, const std::string& pot, const std::vector<Pair>& pairs)
{
    for (const char* folder : {"project", "project/source", "project/target", "project/tm", "project/omegat",
                               "project/glossary", "project/dictionary", "home"})
        EXPECT_EQ(mkdir((dir / folder).c_str(), 0755), 0) << folder;
    dir.write("project/omegat.project", project_file);
    dir.write("project/omegat/project_save.tmx", project_memory(pairs));
    dir.write("project/source/page.po", dir.read(pot));
    const std::string home = dir / "home"; // OmegaT keeps its settings there, not in the user's
    RunResult r = run_program(OMEGAT_BIN, {dir.path(), {"project", "--mode=console-translate"}, RLIM_INFINITY, false,
                                           [home] { setenv("HOME", home.c_str(), 1); }});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string po = dir.read("project/target/page.po");
    EXPECT_NE(po.find("Translation template"), std::string::npos) << "OmegaT wrote no PO file:\n" << r.out << r.err;
    return po;
}

struct OmegatCase {
    std::string name;
    std::string document; // as its file holds it
    MarkupArgs markup;
    std::vector<Pair> pairs;
    std::string built;    // the page detag-po builds from OmegaT's file
};

const std::string html_page =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head><title>Pump care</title></head>\n"
    "<body>\n"
    "<h1>Pump care</h1>\n"
    "<p>Fix the pump <b>weekly</b>. See <a href=\"#listing-4-1\" title=\"The settings\">Listing 4-1</a> for the "
    "code that sets the pressure, the flow <!-- in litres --> and the timer of the pump, R&amp;D says.</p>\n"
    "<p><img src=\"pump.png\" alt=\"A pond pump\"> Spare parts &ndash; filters, hoses &ndash; come from the shop.</p>\n"
    "<p>Call <code>dns.getServers()</code> first.</p>\n"
    "</body>\n"
    "</html>\n";

const std::vector<Pair> html_pairs{
    {"Pump care", "Pumpenpflege"},
    {"Fix the pump <b>weekly</b>. See <a href=\"#listing-4-1\" title=\"The settings\">Listing 4-1</a> for the code "
     "that sets the pressure, the flow <!-- in litres --> and the timer of the pump, R&amp;D says.",
     "Die Pumpe <b>wöchentlich</b> warten. Den Code für Druck, Durchfluss <!-- in litres --> und Zeitschaltuhr "
     "zeigt <a href=\"#listing-4-1\" title=\"The settings\">Listing 4-1</a>, sagt F&amp;E."},
    {"The settings", "Die Einstellungen"},
    {"A pond pump", "Eine Teichpumpe"},
    {"<img src=\"pump.png\" alt=\"A pond pump\"> Spare parts – filters, hoses – come from the shop.",
     "<img src=\"pump.png\" alt=\"A pond pump\"> Ersatzteile – Filter, Schläuche – gibt es im Laden."},
};

// The page in German: the attribute entries too, the untranslated entry as it was.
const std::string html_built =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head><title>Pumpenpflege</title></head>\n"
    "<body>\n"
    "<h1>Pumpenpflege</h1>\n"
    "<p>Die Pumpe <b>wöchentlich</b> warten. Den Code für Druck, Durchfluss <!-- in litres --> und Zeitschaltuhr "
    "zeigt <a href=\"#listing-4-1\" title=\"Die Einstellungen\">Listing 4-1</a>, sagt F&amp;E.</p>\n"
    "<p><img src=\"pump.png\" alt=\"Eine Teichpumpe\"> Ersatzteile – Filter, Schläuche – gibt es im Laden.</p>\n"
    "<p>Call <code>dns.getServers()</code> first.</p>\n"
    "</body>\n"
    "</html>\n";

// IPF help in its code page, CR LF.
const std::vector<Pair> ipf_pairs{
    {"Pump care", "Pumpenpflege"},
    {"Fix the pump :hp2.weekly:ehp2.. Müller says so.", "Die Pumpe :hp2.wöchentlich:ehp2. warten, sagt Müller."},
};

const OmegatCase omegat_cases[] = {
    {"html", html_page, {"h"}, html_pairs, html_built},
    {"html_crlf", to_crlf(html_page), {"h"}, html_pairs, to_crlf(html_built)},
    {"ipf_cp850_crlf",
     in_charset(":userdoc.\r\n:h1.Pump care\r\n:p.Fix the pump :hp2.weekly:ehp2.. Müller says so.\r\n:euserdoc.\r\n", "CP850"),
     {"i"}, ipf_pairs,
     in_charset(":userdoc.\r\n:h1.Pumpenpflege\r\n:p.Die Pumpe :hp2.wöchentlich:ehp2. warten, sagt Müller.\r\n:euserdoc.\r\n",
                "CP850")},
};

void PrintTo(const OmegatCase& c, std::ostream* os) { *os << c.name; }

class Omegat : public ::testing::TestWithParam<OmegatCase> {};

TEST_P(Omegat, ItsPoFileBuildsThePage)
{
    const OmegatCase& c = GetParam();
    ScratchDir dir;
    const std::string name = c.markup[0] == "i" ? "guide.ipf" : "page.html";
    dir.write(name, c.document);
    RunResult r = run_po(dir, with_markup({"extract", "-o", "page.pot", name}, c.markup));
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string po = translated_by_omegat(dir, "page.pot", c.pairs);
    dir.write("de.po", po);
    run_tool(dir, MSGFMT_BIN, {"-c", "-o", "/dev/null", "de.po"});
    // Each entry the memory holds is translated in OmegaT's file: none was split or missed.
    for (const auto& [source, german] : c.pairs) {
        std::string quoted;
        for (char ch : german) quoted += ch == '"' ? std::string("\\\"") : std::string(1, ch);
        EXPECT_NE(po.find("msgstr \"" + quoted + "\"\n"), std::string::npos) << german;
    }

    // The markup and charset come from the header OmegaT kept.
    r = run_po(dir, {"build", "-o", "built", name, "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(visible(dir.read("built")), visible(c.built));
}

INSTANTIATE_TEST_SUITE_P(Pages, Omegat, ::testing::ValuesIn(omegat_cases),
                         [](const ::testing::TestParamInfo<OmegatCase>& p) { return p.param.name; });

// The next version of the page changes a link target: update carries OmegaT's translation
// over, the link entry mended rather than left fuzzy, and the file still reads in OmegaT.
TEST(Omegat, UpdateOfItsFileMendsTheChangedLink)
{
    ScratchDir dir;
    dir.write("page.html", html_page);
    ASSERT_EQ(run_po(dir, {"extract", "-o", "page.pot", "page.html", "h"}).status, 0);
    std::string po = translated_by_omegat(dir, "page.pot", html_pairs);
    dir.write("de.po", replace_first(po, "\"Language: \\n\"", "\"Language: de\\n\""));
    dir.write("page.html", replace_first(html_page, "#listing-4-1", "#listing-4-01"));

    RunResult r = run_po(dir, {"update", "page.html", "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "de.po: 6 entries, 5 translated (1 updated through changed markup), 0 fuzzy, 1 untranslated\n");
    const std::string updated = dir.read("de.po");
    EXPECT_EQ(updated.find("#, fuzzy"), std::string::npos) << updated;
    run_tool(dir, MSGFMT_BIN, {"-c", "-o", "/dev/null", "de.po"});

    r = run_po(dir, {"build", "page.html", "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The header's Language, set by the translator, is the page's lang.
    EXPECT_EQ(visible(dir.read("page.de.html")),
              visible(replace_first(replace_first(html_built, "#listing-4-1", "#listing-4-01"), "<html>", "<html lang=\"de\">")));

    // OmegaT reads the updated file as its own: the next round of its work builds the same page.
    ScratchDir again;
    again.write("page.pot", updated);
    const std::string po_again = translated_by_omegat(again, "page.pot", {});
    again.write("de.po", po_again);
    again.write("page.html", dir.read("page.html"));
    r = run_po(again, {"build", "-o", "built", "page.html", "de.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(visible(again.read("built")), visible(dir.read("page.de.html")));
}

} // namespace
