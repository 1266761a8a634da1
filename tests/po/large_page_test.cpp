// Pages of some megabytes, whose template and translated page are written into the output
// piece by piece as they are made: the bytes are those of the whole, the lang goes into the
// <html> tag however far into the page it stands, and a build that finds a fault late in the
// page leaves nothing written.
#include "po_support.h"

using namespace testing_support;

namespace {

// Paragraphs enough for a page of some megabytes, several of the pieces its outputs are
// written in, each paragraph on a line of its own.
constexpr int paragraphs = 90000;

std::string paragraph_text(int i) { return "Paragraph " + std::to_string(i) + " of the pond"; }
std::string translated_text(int i) { return "Absatz " + std::to_string(i) + " des Teichs"; }

// The page's body, with the translated texts or its own.
std::string body(bool translated)
{
    std::string text = "<body>\n";
    for (int i = 0; i < paragraphs; ++i) text += "<p>" + (translated ? translated_text(i) : paragraph_text(i)) + "</p>\n";
    return text + "</body></html>\n";
}

// A translation of every paragraph, in the language `language`; `last` translates the last.
std::string translation(const std::string& language, const std::string& last)
{
    std::string po = replace_first(template_header("Translation template of page.html, made by detag-po.", "page.html", "h"),
                                   "\"Language: \\n\"", "\"Language: " + language + "\\n\"");
    for (int i = 0; i < paragraphs; ++i)
        po += "\nmsgid \"" + paragraph_text(i) + "\"\nmsgstr \"" + (i + 1 == paragraphs ? last : translated_text(i)) + "\"\n";
    return po;
}

TEST(LargePage, TemplateWrittenWhole)
{
    ScratchDir dir;
    dir.write("page.html", "<html>\n" + body(false));
    std::string expected = template_header("Translation template of page.html, made by detag-po.", "page.html", "h");
    for (int i = 0; i < paragraphs; ++i)
        expected += "\n#. <p>\n#: page.html:" + std::to_string(i + 3) + "\nmsgid \"" + paragraph_text(i) + "\"\nmsgstr \"\"\n";
    RunResult r = run_po(dir, {"extract", "page.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "page.pot: " + std::to_string(paragraphs) + " entries from " + std::to_string(paragraphs) +
                         " segments of 1 document\n");
    EXPECT_TRUE(dir.read("page.pot") == expected) << "the template differs";
    r = run_po(dir, {"extract", "-o", "-", "page.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << "the template on the standard output differs";
}

// Entry texts that are not the page's bytes (their line breaks read as spaces), more than
// fill a block of the room they are kept in, and one longer than a quarter of it: the same
// template as the page whose texts stand on one line, line for line.
TEST(LargePage, TemplateOfTextsMadeFromThePage)
{
    std::string broken = "<html>\n", one_line = "<html>\n";
    for (int i = 0; i < paragraphs; ++i) {
        broken += "<p>Paragraph " + std::to_string(i) + "\n  of the pond</p>\n";
        one_line += "<p>" + paragraph_text(i) + "</p>\n\n";
    }
    broken += "<p>pond";
    one_line += "<p>pond";
    for (int i = 0; i < 80000; ++i) broken += "\npond", one_line += " pond";
    broken += "</p>\n";
    one_line += "</p>\n" + std::string(80000, '\n');
    ScratchDir dir;
    dir.write("page.html", one_line);
    RunResult r = run_po(dir, {"extract", "-o", "-", "page.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected = r.out;
    dir.write("page.html", broken);
    r = run_po(dir, {"extract", "-o", "-", "page.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), expected.size());
    EXPECT_TRUE(r.out == expected) << "the templates differ";
}

struct HeadCase {
    std::string label;
    std::string head;       // the page before its body
    std::string built_head; // as the page built from a translation into German holds it
};

void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.label; }

const std::string long_comment = "<!-- " + std::string(1500000, '-') + " -->\n";

// Text that is no entry of the translation, over more than a piece of the output.
std::string text_before_the_root()
{
    std::string text;
    for (int i = 0; i < 50000; ++i) text += "<p>Before the page's root</p>\n";
    return text;
}

const std::vector<HeadCase> head_cases{
    {"html_tag_first", "<!DOCTYPE html>\n<html class=x>\n", "<!DOCTYPE html>\n<html lang=\"de\" class=x>\n"},
    // Held back over more than a piece of the output before the tag comes.
    {"html_tag_after_a_comment_longer_than_a_piece", long_comment + "<html>\n", long_comment + "<html lang=\"de\">\n"},
    {"html_tag_after_segments_longer_than_a_piece", text_before_the_root() + "<html>\n",
     text_before_the_root() + "<html lang=\"de\">\n"},
    // Never found: the page is held whole, and keeps its head.
    {"no_html_tag", "<head><title>Pond</title></head>\n", "<head><title>Pond</title></head>\n"},
};

class LargePageLanguage : public ::testing::TestWithParam<HeadCase> {};

TEST_P(LargePageLanguage, PageBuiltWhole)
{
    const HeadCase& c = GetParam();
    ScratchDir dir;
    dir.write("page.html", c.head + body(false));
    dir.write("de.po", translation("de", translated_text(paragraphs - 1)));
    RunResult r = run_po(dir, {"build", "page.html", "de.po", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string built = dir.read("page.de.html");
    EXPECT_TRUE(built == c.built_head + body(true)) << visible(built.substr(0, 200));
}

INSTANTIATE_TEST_SUITE_P(Heads, LargePageLanguage, ::testing::ValuesIn(head_cases),
                         [](const ::testing::TestParamInfo<HeadCase>& p) { return p.param.label; });

// Between two translated paragraphs, more than a piece of the output of the page's own
// bytes, in which an image's translated alt, longer than a piece itself, stands across the
// place where a piece would end: the value is replaced whole, and the rest is the page's.
TEST(LargePage, TranslatedValueAcrossAPieceOfThePage)
{
    std::string value = "pond", translated_value = "Teich";
    for (int i = 0; i < 300000; ++i) value += " pond", translated_value += " Teich";
    const std::string comment = "<!-- " + std::string(1500000, '-') + " -->\n";
    const std::string before = "<html>\n<p>First</p>\n<img src=pond.png alt=\"", after = "\">\n" + comment + "<p>Last</p>\n";
    ScratchDir dir;
    dir.write("page.html", before + value + after);
    std::string po = extracted(dir, "page.html", {"h"});
    po = translate(translate(po, "First", "Erste"), "Last", "Letzte");
    po = translate(po, value, translated_value);
    dir.write("de.po", po);
    RunResult r = run_po(dir, {"build", "page.html", "de.po", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "3 of 3 entries translated (100 %), 0 fuzzy not used\n");
    const std::string expected = replace_first(replace_first(before, "First", "Erste"), "<html>", "<html lang=\"de\">") +
                                 translated_value + replace_first(after, "Last", "Letzte");
    const std::string built = dir.read("page.de.html");
    EXPECT_EQ(built.size(), expected.size());
    EXPECT_TRUE(built == expected) << "the page differs";
}

// The PO file `po` (a template whose msgids stand on one line each) with each msgstr set to
// what `translation` gives for its msgid (PO-quoted both; an empty string leaves it).
template <typename Translation>
std::string translated_each(const std::string& po, const Translation& translation)
{
    std::string out, msgid;
    for (std::size_t at = 0; at < po.size();) {
        std::size_t end = po.find('\n', at);
        end = end == std::string::npos ? po.size() : end + 1;
        const std::string line = po.substr(at, end - at);
        at = end;
        if (line.rfind("msgid \"", 0) == 0) msgid = line.substr(7, line.size() - 9);
        const std::string msgstr = line == "msgstr \"\"\n" && !msgid.empty() ? translation(msgid) : "";
        out += msgstr.empty() ? line : "msgstr \"" + msgstr + "\"\n";
    }
    return out;
}

// A text segment comes before the attribute values inside its pieces: over a page of many
// pieces of the output, paragraphs whose text is translated with the title inside it, with
// their text alone, with the title alone, and neither; the bytes are the whole's.
TEST(LargePage, TranslatedValuesInsideTranslatedTexts)
{
    constexpr int count = 60000;
    auto paragraph = [](int i, bool text, bool title) {
        const std::string n = std::to_string(i);
        return "<p>" + std::string(text ? "A" : "P") + n + " <a title=\"" + (title ? "Titel " : "Title ") + n + "\">" +
               (text ? "Verweis" : "link") + "</a> end</p>\n";
    };
    std::string page = "<html>\n", expected = "<html lang=\"de\">\n";
    for (int i = 0; i < count; ++i) {
        page += paragraph(i, false, false);
        expected += paragraph(i, i % 2 == 0, i % 3 != 1);
    }
    ScratchDir dir;
    dir.write("page.html", page);
    dir.write("de.po", translated_each(extracted(dir, "page.html", {"h"}), [](const std::string& msgid) -> std::string {
        if (msgid.rfind("Title ", 0) == 0) return std::stoi(msgid.substr(6)) % 3 != 1 ? "Titel " + msgid.substr(6) : "";
        const int i = std::stoi(msgid.substr(1));
        if (i % 2 != 0) return "";
        const std::size_t link = msgid.find("\\\">link");
        return "A" + msgid.substr(1, link - 1) + "\\\">Verweis</a> end";
    }));
    RunResult r = run_po(dir, {"build", "page.html", "de.po", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string built = dir.read("page.de.html");
    EXPECT_EQ(built.size(), expected.size());
    EXPECT_TRUE(built == expected) << "the page differs";
}

// The page is made as its segments are read, a text before the attribute values after it,
// but the faults are listed as ever: every attribute value's first, then the texts' of the
// entries whose values have none (a text's faults are not told where its entry's value has
// a fault, even one further on).
TEST(LargePage, FaultsOfValuesListedFirst)
{
    ScratchDir dir;
    dir.write("page.html", "<html>\n<p>Pond</p>\n<p>Frog</p>\n<img src=a.png alt=\"Pond\">\n<img src=b.png alt=\"Heron\">\n");
    std::string po = extracted(dir, "page.html", {"h"});
    po = translate(translate(translate(po, "Pond", "<b>Teich\\001</b>"), "Frog", "<b>Frosch</b>"), "Heron", "Reiher\\001");
    dir.write("de.po", po);
    const auto before = list_files(dir.path());
    RunResult r = run_po(dir, {"build", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    auto place = [&po](const std::string& msgid) {
        return "detag-po: de.po:" + line_of(po, "msgid \"" + msgid + "\"") + ": the translation of '" + msgid + "' ";
    };
    const std::string control = "holds a control byte, which no document text may hold\n";
    EXPECT_EQ(r.err, place("Pond") + control + place("Heron") + control + place("Frog") + "adds <b>\n" + place("Frog") +
                         "adds </b>\ndetag-po: nothing written: 4 errors\n");
    EXPECT_TRUE(list_files(dir.path()) == before);
}

// A fault in the last paragraph, found after most of the page has been written into the
// output: the old page stays as it was, and no other file is left.
TEST(LargePage, FaultAtTheEndWritesNothing)
{
    ScratchDir dir;
    dir.write("page.html", "<html>\n" + body(false));
    const std::string po = translation("de", "<b>Absatz</b>");
    dir.write("de.po", po);
    dir.write("page.de.html", "the old page\n");
    const auto before = list_files(dir.path());
    RunResult r = run_po(dir, {"build", "page.html", "de.po", "h"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    const std::string place = "detag-po: de.po:" + line_of(po, "msgid \"" + paragraph_text(paragraphs - 1)) +
                              ": the translation of 'Paragraph 89999 of the pond' adds ";
    EXPECT_EQ(r.err, place + "<b>\n" + place + "</b>\ndetag-po: nothing written: 2 errors\n");
    EXPECT_TRUE(list_files(dir.path()) == before);
}

} // namespace
