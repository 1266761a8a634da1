// The translated page says its language: build sets the lang (and xml:lang) of <html> to
// the PO header's Language as a BCP 47 tag, and dir for right-to-left languages; every other
// byte of the tag stays. A page that takes no translation, --keep-lang, an empty Language
// and a page without <html> keep their bytes.
#include "po_support.h"

using namespace testing_support;

namespace {

struct LanguageCase {
    std::string label;
    std::string head;     // the page before its body
    std::string language; // the PO header's
    std::vector<std::string> options;
    std::string built_head; // the head of the page built
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.label; }

const std::string body = "\n<body>\n<p>Pond care</p>\n<p>Not translated.</p>\n</body></html>\n";

const std::vector<LanguageCase> cases{
    {"lang_added", "<html>", "de", {}, "<html lang=\"de\">"},
    {"lang_added_after_the_name", "<!DOCTYPE html>\n<html\n  class=\"no-js\" >", "de", {},
     "<!DOCTYPE html>\n<html lang=\"de\"\n  class=\"no-js\" >"},
    {"region_with_a_hyphen", "<html lang=\"en\" class=\"no-js\">", "pt_BR", {}, "<html lang=\"pt-BR\" class=\"no-js\">"},
    {"modifier_as_script_in_its_own_quotes", "<HTML\n  LANG='en'>", "sr_RS@latin", {}, "<HTML\n  LANG='sr-Latn-RS'>"},
    {"script_subtag_and_xml_lang", "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"en\" lang=\"en\">", "zh_Hans",
     {}, "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"zh-Hans\" lang=\"zh-Hans\">"},
    {"codeset_dropped_variant_kept", "<html lang=en>", "ca_ES.UTF-8@valencia", {}, "<html lang=ca-ES-valencia>"},
    {"region_in_upper_case", "<html>", "de-ch", {}, "<html lang=\"de-CH\">"},
    {"unknown_modifier_dropped", "<html>", "de_DE@euro", {}, "<html lang=\"de-DE\">"},
    {"lang_without_a_value", "<html lang>", "nl", {}, "<html lang=\"nl\">"},
    {"same_language_in_other_case", "<html lang=\"DE-at\">", "de_AT", {}, "<html lang=\"DE-at\">"},
    // The tag far into the page, past the tokenizer's first blocks.
    {"html_tag_after_a_long_comment", "<!-- " + std::string(70000, '-') + " -->\n<html class=x>", "de", {},
     "<!-- " + std::string(70000, '-') + " -->\n<html lang=\"de\" class=x>"},
    {"first_html_tag_after_other_tags", "<!-- x --><meta charset=\"utf-8\">\n<html lang=\"en\"><html lang=\"fr\">", "de",
     {}, "<!-- x --><meta charset=\"utf-8\">\n<html lang=\"de\"><html lang=\"fr\">"},
    // Right to left: dir added or set; a left-to-right language turns rtl back to ltr and
    // leaves any other dir.
    {"right_to_left_added", "<html lang=en>", "ar", {}, "<html dir=\"rtl\" lang=ar>"},
    {"right_to_left_set", "<html lang=\"en\" dir=\"ltr\">", "he_IL", {}, "<html lang=\"he-IL\" dir=\"rtl\">"},
    {"right_to_left_kept", "<html lang=\"fa\" dir=\"RTL\">", "ur_PK", {}, "<html lang=\"ur-PK\" dir=\"RTL\">"},
    {"sorani_right_to_left", "<html>", "ckb", {}, "<html lang=\"ckb\" dir=\"rtl\">"},
    {"back_to_left_to_right", "<html lang=\"ar\" dir=\"rtl\">", "de", {}, "<html lang=\"de\" dir=\"ltr\">"},
    {"auto_left_for_left_to_right", "<html dir=\"auto\">", "de", {}, "<html lang=\"de\" dir=\"auto\">"},
    // The script decides where the tag names one: Sindhi in Devanagari, Kurdish in Arabic
    // script; Kurdish alone is written in Latin script.
    {"script_over_language_ltr", "<html lang=\"sd\" dir=\"rtl\">", "sd@devanagari", {}, "<html lang=\"sd-Deva\" dir=\"ltr\">"},
    {"script_over_language_rtl", "<html>", "ku_Arab", {}, "<html lang=\"ku-Arab\" dir=\"rtl\">"},
    {"kurdish_latin", "<html>", "ku", {}, "<html lang=\"ku\">"},
    // Left as they stand.
    {"keep_lang", "<html lang=\"en\" dir=\"ltr\">", "ar", {"--keep-lang"}, "<html lang=\"en\" dir=\"ltr\">"},
    {"empty_language", "<html lang=\"en\">", "", {}, "<html lang=\"en\">"},
    {"no_html_tag", "<head><title>Pond</title></head>", "de", {}, "<head><title>Pond</title></head>"},
    {"html_tag_after_the_body", "<body class=\"x\"><html>", "de", {}, "<body class=\"x\"><html>"},
    {"html_in_a_comment", "<!-- <html> -->", "de", {}, "<!-- <html> -->"},
};

class PageLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(PageLanguage, HtmlTagSaysTheLanguage)
{
    const LanguageCase& c = GetParam();
    ScratchDir dir;
    dir.write("page.html", c.head + body);
    dir.write("xx.po", translate(extracted(dir, "page.html", {"h"}, c.language), "Pond care", "Teichpflege"));
    std::vector<std::string> args{"build", "-o", "out.html"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"page.html", "xx.po", "h"});
    RunResult r = run_po(dir, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(visible(dir.read("out.html")), visible(c.built_head + replace_first(body, "Pond care", "Teichpflege")));
}

INSTANTIATE_TEST_SUITE_P(Languages, PageLanguage, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<LanguageCase>& p) { return p.param.label; });

// A build that puts no translation in the page leaves it byte for byte, its lang and dir
// too: its text is still in its own language. So does a page whose translations are all
// its own text (msgen's).
TEST(PageLanguage, UntranslatedPageKeepsItsBytes)
{
    ScratchDir dir;
    const std::string page = "<html lang=\"en\">" + body;
    dir.write("page.html", page);
    const std::string po = extracted(dir, "page.html", {"h"}, "ar");
    dir.write("ar.po", po);
    RunResult r = run_po(dir, {"build", "page.html", "ar.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("page.ar.html") == page) << visible(dir.read("page.ar.html"));
    dir.write("template.pot", po);
    english_translation(dir, "template.pot", "en.po");
    r = run_po(dir, {"build", "-o", "from_msgen.html", "page.html", "en.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("from_msgen.html") == page) << visible(dir.read("from_msgen.html"));
}

// A Language that names no language is an error where it would be written, with nothing
// written; --keep-lang builds the page all the same, and IPF, which has no lang, is built.
TEST(PageLanguage, LanguageThatNamesNone)
{
    ScratchDir dir;
    dir.write("page.html", "<html>" + body);
    dir.write("c.po", translate(extracted(dir, "page.html", {"h"}, "C"), "Pond care", "Teichpflege"));
    const auto before = list_files(dir.path());
    RunResult r = run_po(dir, {"build", "page.html", "c.po", "h"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "detag-po: c.po: the header's Language 'C' names no language for the page's lang (ll, ll_CC, "
                     "ll@latin as gettext names them): correct it, or build with --keep-lang\n");
    EXPECT_EQ(list_files(dir.path()), before);

    r = run_po(dir, {"build", "--keep-lang", "page.html", "c.po", "h"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("page.C.html"), "<html>" + replace_first(body, "Pond care", "Teichpflege"));

    dir.write("guide.ipf", ":userdoc.\n:p.Pond care\n:euserdoc.\n");
    dir.write("ipf.po", translate(extracted(dir, "guide.ipf", {"i"}, "C"), "Pond care", "Teichpflege"));
    r = run_po(dir, {"build", "guide.ipf", "ipf.po"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("guide.C.ipf"), ":userdoc.\n:p.Teichpflege\n:euserdoc.\n");
}

} // namespace
