// Documents extract and build back byte for byte, from their own template and from an
// English translation (msgen); a pseudo-translation (msgfilter) changes every segment and
// keeps every tag in its place, however gettext's msgcat wraps the file. Generated
// documents of each markup, LF and CR LF, small and larger than the scan's buffers; the
// examples; the real IPF corpus where it is present.
#include "po_support.h"

#include <fstream>
#include <set>
#include <sys/stat.h>

using namespace testing_support;

namespace {

struct Case {
    std::string label;
    std::string name;     // the document's file name
    std::string document;
    MarkupArgs markup;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.label; }

// Paragraph `i` of a generated document, in words of varying length, some of them beyond
// ASCII; every paragraph holds ASCII letters, so that a pseudo-translation changes it.
std::string sentence(int i, int words)
{
    static const char* const vocabulary[] = {"pond", "water", "Größe", "fish", "Übersicht", "plants", "the", "koi",
                                             "naïve", "garden", "pump", "filter", "日本語", "stones", "café"};
    std::string text = "Item " + std::to_string(i);
    for (int w = 0; w < words; ++w) text += std::string(" ") + vocabulary[(i * 7 + w * 3) % 15];
    return text;
}

std::string html_document(int paragraphs, int words)
{
    std::string d = "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>Generated page</title>\n"
                    "<style>p > b { color: red; }</style></head>\n<body>\n";
    for (int i = 0; i < paragraphs; ++i) {
        switch (i % 6) {
        case 0: d += "<h2 id=\"s" + std::to_string(i) + "\">" + sentence(i, 3) + "</h2>\n"; break;
        case 1: d += "<p>" + sentence(i, words) + " <b>" + sentence(i + 1, 2) + "</b>\n  " + sentence(i + 2, words) + ".</p>\n"; break;
        case 2: d += "<ul><li><a href=\"page" + std::to_string(i) + ".html\"\n   title='x'>" + sentence(i, 4) + "</a></li>\n<li>" + sentence(i, 5) + "</li></ul>\n"; break;
        case 3: d += "<!-- note " + std::to_string(i) + " > not text -->\n<pre>\n" + sentence(i, 4) + "\n\t" + sentence(i, 2) + "</pre>\n"; break;
        case 4: d += "<p>&nbsp;</p><div>" + sentence(i, words) + "<br>" + sentence(i + 3, 3) + "</div>\n"; break;
        default: d += "<script>if (a < b) { run(); }</script><p><em>" + sentence(i, words) + "</em></p>\n"; break;
        }
    }
    return d + "</body>\n</html>\n";
}

std::string ipf_document(int paragraphs, int words)
{
    std::string d = ":userdoc.\n:title.Generated help\n";
    for (int i = 0; i < paragraphs; ++i) {
        switch (i % 6) {
        case 0: d += ":h1 res=" + std::to_string(100 + i) + " id='s" + std::to_string(i) + "'." + sentence(i, 3) + "\n"; break;
        case 1: d += ":p." + sentence(i, words) + " :hp2." + sentence(i + 1, 2) + ":ehp2.\n" + sentence(i + 2, words) + "&per.\n"; break;
        case 2: d += ":ul compact.\n:li.:link reftype=hd\nrefid=" + std::to_string(i) + "." + sentence(i, 4) + ":elink.\n:li." + sentence(i, 5) + "\n:eul.\n"; break;
        case 3: d += ".* comment " + std::to_string(i) + "\n:xmp.\n" + sentence(i, 4) + "\n  " + sentence(i, 2) + "\n:exmp.\n"; break;
        case 4: d += ":p." + sentence(i, words) + "\n.br\n" + sentence(i + 3, 3) + " &amp. more\n"; break;
        default: d += ":note.:hp1." + sentence(i, words) + ":ehp1.\n"; break;
        }
    }
    return d + ":euserdoc.\n";
}

std::string custom_document(int paragraphs, int words)
{
    std::string d;
    for (int i = 0; i < paragraphs; ++i) {
        d += sentence(i, words) + " {b}" + sentence(i + 1, 2) + "{/b}\n" + sentence(i + 2, words) + "\n";
        d += i % 3 == 0 ? "\n \n" : "\n";
    }
    return d;
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    struct Kind {
        std::string label, extension;
        MarkupArgs markup;
        std::string (*make)(int, int);
    };
    const Kind kinds[] = {{"html", "html", {"h"}, html_document},
                          {"ipf", "ipf", {"i"}, ipf_document},
                          {"custom", "txt", {"c", "{", "}"}, custom_document}};
    for (const Kind& kind : kinds) {
        // Small, and larger than the scan's 256 KiB buffers in long paragraphs (few entries,
        // since msgfilter starts its filter once per entry).
        for (auto [size, paragraphs, words] : {std::tuple{"small", 30, 8}, std::tuple{"large", 150, 600}}) {
            const std::string document = kind.make(paragraphs, words);
            all.push_back({kind.label + "_" + size + "_lf", "doc." + kind.extension, document, kind.markup});
            all.push_back({kind.label + "_" + size + "_crlf", "doc." + kind.extension, to_crlf(document), kind.markup});
        }
    }
    all.push_back({"example_page", "page.html", read_file(EXAMPLES_DIR "/page.html"), {"h"}});
    all.push_back({"example_guide", "guide.ipf", read_file(EXAMPLES_DIR "/guide.ipf"), {"i"}});
    return all;
}

// The names of the tags of a document in order: what follows each on-character.
std::vector<std::string> tag_names(const std::string& document, const MarkupArgs& markup)
{
    const char on = markup[0] == "h" ? '<' : markup[0] == "i" ? ':' : markup[1][0];
    std::vector<std::string> names;
    for (std::size_t at = document.find(on); at != std::string::npos; at = document.find(on, at + 1)) {
        std::size_t end = at + 1;
        while (end < document.size() && (std::isalnum(static_cast<unsigned char>(document[end])) || document[end] == '/')) ++end;
        names.push_back(document.substr(at, end - at));
    }
    return names;
}

std::set<std::string> msgids(const std::string& po)
{
    std::set<std::string> ids;
    for (std::size_t at = po.find("\nmsgid "); at != std::string::npos; at = po.find("\nmsgid ", at + 1)) {
        std::size_t end = po.find("\nmsgstr", at);
        if (end - at > 9) ids.insert(po.substr(at, end - at)); // not the header's empty msgid
    }
    return ids;
}

class RoundTrip : public ::testing::TestWithParam<Case> {
protected:
    void extract()
    {
        const Case& c = GetParam();
        dir.write(c.name, c.document);
        RunResult r = run_po(dir, with_markup({"extract", "-o", "doc.pot", c.name}, c.markup));
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(r.err, "");
        RunResult check = run_program(MSGFMT_BIN, {dir.path(), {"-c", "--check-format", "-o", "/dev/null", "doc.pot"}});
        ASSERT_EQ(check.status, 0) << check.err;
    }
    // Builds `output` from `po`; the run must succeed.
    std::string build(const std::string& po, const std::string& output)
    {
        RunResult r = run_po(dir, with_markup({"build", "-o", output, GetParam().name, po}, GetParam().markup));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return dir.read(output);
    }
    ScratchDir dir;
};

TEST_P(RoundTrip, UntranslatedAndEnglishGiveTheDocumentBack)
{
    ASSERT_NO_FATAL_FAILURE(extract());
    EXPECT_TRUE(build("doc.pot", "from_template") == GetParam().document) << "from the template";
    english_translation(dir, "doc.pot", "en.po");
    EXPECT_TRUE(build("en.po", "from_msgen") == GetParam().document) << "from msgen";
}

TEST_P(RoundTrip, PseudoTranslationChangesEverySegmentAndKeepsTheTags)
{
    const Case& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(extract());
    ASSERT_NO_FATAL_FAILURE(pseudo_translation(dir, "doc.pot", "xx.po", c.markup));
    const std::string translated = build("xx.po", "translated");
    EXPECT_TRUE(tag_names(translated, c.markup) == tag_names(c.document, c.markup));

    // Extracted again, the translated document offers as many entries, none of them the
    // original's.
    RunResult again = run_po(dir, with_markup({"extract", "-o", "-", "translated"}, c.markup));
    ASSERT_EQ(again.status, 0) << again.err;
    const std::set<std::string> original = msgids(dir.read("doc.pot")), changed = msgids(again.out);
    EXPECT_EQ(changed.size(), original.size());
    for (const std::string& id : original) EXPECT_EQ(changed.count(id), 0u) << "unchanged:" << id;

    for (const char* width : {"--width=30", "--no-wrap"}) {
        run_tool(dir, MSGCAT_BIN, {width, "-o", "rewrapped.po", "xx.po"});
        EXPECT_TRUE(build("rewrapped.po", "rewrapped") == translated) << width;
    }
}

// gettext's tools write the template as extract does: msgcat leaves it byte for byte, so a
// translator's files do not churn after the first tool that touches them.
TEST_P(RoundTrip, MsgcatLeavesTheTemplateAsItIs)
{
    ASSERT_NO_FATAL_FAILURE(extract());
    run_tool(dir, MSGCAT_BIN, {"-o", "cat.pot", "doc.pot"});
    EXPECT_TRUE(dir.read("cat.pot") == dir.read("doc.pot"));
}

INSTANTIATE_TEST_SUITE_P(Documents, RoundTrip, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.label; });

// Text that breaks lines elsewhere than at blanks, as Unicode lets it: after hyphens and
// slashes, around CJK and Hangul, never before closing punctuation or inside an escape.
TEST(Template, MsgcatLeavesPunctuatedTextAsItIs)
{
    static const char* const words[] = {"pond", "well-known", "a/b", "(note)", "[x]", "{y}", "\"quoted\"", "'single'",
                                        "end.", "comma,", "what?", "wow!", "100%", "$5", "+3", "-7", "1.5", "x=y",
                                        "&amp;", "a&amp;b", "&nbsp;", "\u2014", "\u2013", "\u2026", "\u00abguillemets\u00bb",
                                        "\u201ccurly\u201d", "C:\\dir", "tab\there", "\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8",
                                        "\ud55c\uad6d\uc5b4", "\u041f\u0440\u0438\u0432\u0435\u0442", "http://example.com/path",
                                        "<b>bold</b>", "x_y", "@home", "*star*", "a|b", "caf\u00e9"};
    std::string page = "<html><body>\n";
    for (int i = 0; i < 120; ++i) {
        page += "<p>";
        for (int w = 0; w < 5 + (i * 7) % 50; ++w) page += std::string(w ? " " : "") + words[(i * 13 + w * 5 + w * w) % std::size(words)];
        page += "</p>\n";
    }
    ScratchDir dir;
    dir.write("page.html", page + "</body></html>\n");
    ASSERT_EQ(run_po(dir, {"extract", "page.html", "h"}).status, 0);
    run_tool(dir, MSGCAT_BIN, {"-o", "cat.pot", "page.pot"});
    EXPECT_EQ(dir.read("cat.pot"), dir.read("page.pot"));
}

// The real IPF documents of the shared corpus, each in its charset: they round-trip, and a
// pseudo-translation changes them in that charset. Without the charset, the non-UTF-8 ones
// are refused with the hint to give it.
// A real IPF document, its charset given only where it is not IPF's code page 850 (the
// ASCII one too is read as CP850); build takes it from the template's header.
struct CorpusDocument {
    const char* name;
    const char* named_charset; // given to extract with --charset; nullptr: none
    const char* recorded;      // X-Detag-Charset
};

class Corpus : public ::testing::TestWithParam<CorpusDocument> {};

TEST_P(Corpus, RealIpfDocument)
{
    const std::string corpus = CORPUS_DIR "/ipf";
    struct stat st;
    if (::stat(corpus.c_str(), &st) != 0)
        GTEST_SKIP() << "needs the shared corpus beside the source tree: " << corpus << " is not present";
    {
        const CorpusDocument& c = GetParam();
        ScratchDir dir;
        const std::string document = read_file(corpus + "/" + c.name);
        dir.write(c.name, document);
        std::vector<std::string> extract{"extract", "-o", "doc.pot", c.name, "i"};
        if (c.named_charset) extract.insert(extract.begin() + 1, {"--charset", c.named_charset});
        RunResult r = run_po(dir, extract);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(dir.read("doc.pot").find(std::string("\"X-Detag-Charset: ") + c.recorded + "\\n\""), std::string::npos);
        run_tool(dir, MSGFMT_BIN, {"-c", "--check-format", "-o", "/dev/null", "doc.pot"});
        english_translation(dir, "doc.pot", "en.po");
        RunResult b = run_po(dir, {"build", "-o", "out", c.name, "en.po"});
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_TRUE(dir.read("out") == document);
        pseudo_translation(dir, "doc.pot", "xx.po", {"i"});
        b = run_po(dir, {"build", "-o", "xx", c.name, "xx.po", "i"});
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_TRUE(tag_names(dir.read("xx"), {"i"}) == tag_names(document, {"i"}));
        EXPECT_FALSE(dir.read("xx") == document);
    }
}

INSTANTIATE_TEST_SUITE_P(SharedCorpusIpf, Corpus,
                         ::testing::Values(CorpusDocument{"newview.ipf", nullptr, "CP850"},
                                           CorpusDocument{"newview_de.ipf", nullptr, "CP850"},
                                           CorpusDocument{"newview_ja.ipf", "CP932", "CP932"},
                                           CorpusDocument{"rendering.ipf", nullptr, "CP850"}),
                         [](const auto& p) {
                             std::string name = p.param.name;
                             name[name.find('.')] = '_';
                             return name;
                         });

} // namespace
