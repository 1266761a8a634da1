// HTML read as a browser reads it: every text a reader sees is offered, whatever quote
// characters stand in values and comments; comments, raw text and RCDATA end where a
// browser ends them; character references read as characters in the entries; the charset
// found as a browser finds it. Each case: the template's bytes, gettext's check of it, the
// page built back byte for byte untranslated, and the page a translation makes.
#include "po_support.h"

using namespace testing_support;

namespace {

struct HtmlCase {
    std::string label;
    std::string document;
    std::vector<std::string> options; // before the document, in extract and build: --charset NAME
    std::string charset;              // X-Detag-Charset
    std::string entries;              // the template after its header
    // Translations, msgid and msgstr as the PO file quotes them, and the page they make.
    std::vector<std::pair<std::string, std::string>> translations;
    std::string translated;
};

void PrintTo(const HtmlCase& c, std::ostream* os) { *os << c.label; }

std::string entry(const std::string& comment, int line, const std::string& msgid)
{
    return "\n#. " + comment + "\n#: page.html:" + std::to_string(line) + "\nmsgid \"" + msgid + "\"\nmsgstr \"\"\n";
}

// A comment of 1,100 bytes: what follows it is beyond the bytes a browser looks at for
// the charset.
const std::string long_comment = "<!-- " + std::string(1100, '-') + " -->\n";

const std::vector<HtmlCase> cases{
    {"apostrophe_in_a_value",
     "<p>See <a href=\"x.html\" title=\"User's Guide\">the guide</a> now.</p>\n<p>Second paragraph.</p>\n",
     {}, "UTF-8",
     entry("<p>", 1, "See <a href=\\\"x.html\\\" title=\\\"User's Guide\\\">the guide</a> now.") +
         entry("attribute title of <a>", 1, "User's Guide") + entry("<p>", 2, "Second paragraph."),
     {{"User's Guide", "Benutzerhandbuch"},
      {"See <a href=\\\"x.html\\\" title=\\\"User's Guide\\\">the guide</a> now.",
       "Jetzt <a href=\\\"x.html\\\" title=\\\"User's Guide\\\">das Handbuch</a> lesen."},
      {"Second paragraph.", "Zweiter Absatz."}},
     "<p>Jetzt <a href=\"x.html\" title=\"Benutzerhandbuch\">das Handbuch</a> lesen.</p>\n<p>Zweiter Absatz.</p>\n"},

    {"comment_forms",
     "<!-- Can't automate this -->\n<p>After an apostrophe.</p>\n<!-->\n<p>After an empty comment.</p>\n<!--->\n"
     "<p>After a short one.</p>\n<!-- a > b, \"c' -->\n<p>After a greater-than sign.</p>\n<! bogus 'x>\n"
     "<p>After a bogus comment.</p>\n<?php echo 'y' ?>\n<p>After a processing instruction.</p>\n",
     {}, "UTF-8",
     entry("<p>", 2, "After an apostrophe.") + entry("<p>", 4, "After an empty comment.") +
         entry("<p>", 6, "After a short one.") + entry("<p>", 8, "After a greater-than sign.") +
         entry("<p>", 10, "After a bogus comment.") + entry("<p>", 12, "After a processing instruction."),
     {{"After a short one.", "Nach einem kurzen."}},
     "<!-- Can't automate this -->\n<p>After an apostrophe.</p>\n<!-->\n<p>After an empty comment.</p>\n<!--->\n"
     "<p>Nach einem kurzen.</p>\n<!-- a > b, \"c' -->\n<p>After a greater-than sign.</p>\n<! bogus 'x>\n"
     "<p>After a bogus comment.</p>\n<?php echo 'y' ?>\n<p>After a processing instruction.</p>\n"},

    // A comment inside a sentence is a piece of its entry, which a translation may move; at
    // the edges, comments stay in the document.
    {"comment_inside_a_sentence",
     "<p>See <a href=\"ch03.html\">Data Types</a><!-- ignore --> section of Chapter 3.</p>\n"
     "<p><!-- lead -->Edges stay.<!-- tail --></p>\n",
     {}, "UTF-8",
     entry("<p>", 1, "\"\n\"See <a href=\\\"ch03.html\\\">Data Types</a><!-- ignore --> section of Chapter 3.") +
         entry("<p>", 2, "Edges stay."),
     {{"See <a href=\\\"ch03.html\\\">Data Types</a><!-- ignore --> section of Chapter 3.",
       "Siehe den Abschnitt <a href=\\\"ch03.html\\\">Datentypen</a><!-- ignore --> in Kapitel 3."},
      {"Edges stay.", "Ränder bleiben."}},
     "<p>Siehe den Abschnitt <a href=\"ch03.html\">Datentypen</a><!-- ignore --> in Kapitel 3.</p>\n"
     "<p><!-- lead -->Ränder bleiben.<!-- tail --></p>\n"},

    // References read as characters, except those of '<', '>' and '&'; a translation is
    // written as it stands, its references too, and untranslated text keeps its own.
    {"references_in_text_and_values",
     "<title>Testing &#8212; Translate Toolkit</title>\n"
     "<p>Chapter&nbsp;1. A &lt;b&gt; tag &amp; more &#60;i&#x3E; &amp.</p>\n"
     "<img alt=\"A&nbsp;b &#8212; c &amp; d\" title=\"&lt;x&gt; &notit; &notin;\">\n<p>Chapter&nbsp;2.</p>\n",
     {}, "UTF-8",
     entry("<title>", 1, "Testing \u2014 Translate Toolkit") +
         entry("<p>", 2, "Chapter\u00a01. A &lt;b&gt; tag &amp; more &#60;i&#x3E; &amp.") +
         entry("attribute alt of <img>", 3, "A\u00a0b \u2014 c &amp; d") +
         entry("attribute title of <img>", 3, "&lt;x&gt; &notit; \u2209") + entry("<p>", 4, "Chapter\u00a02."),
     {{"Chapter\u00a01. A &lt;b&gt; tag &amp; more &#60;i&#x3E; &amp.", "Kapitel\u00a01. Ein &lt;b&gt;-Tag & mehr."},
      {"A\u00a0b \u2014 c &amp; d", "A\u00a0b \u2013 \\\"c\\\" &amp; d"}},
     "<title>Testing &#8212; Translate Toolkit</title>\n"
     "<p>Kapitel\u00a01. Ein &lt;b&gt;-Tag & mehr.</p>\n"
     "<img alt=\"A\u00a0b \u2013 &quot;c&quot; &amp; d\" title=\"&lt;x&gt; &notit; &notin;\">\n<p>Chapter&nbsp;2.</p>\n"},

    // A typed '<' that opens nothing is text, in the document and in a translation.
    {"less_than_sign_as_text",
     "<p>If a < b then <b>stop</b>.</p>\n",
     {}, "UTF-8",
     entry("<p>", 1, "If a < b then <b>stop</b>."),
     {{"If a < b then <b>stop</b>.", "Wenn a < b, dann <b>anhalten</b>."}},
     "<p>Wenn a < b, dann <b>anhalten</b>.</p>\n"},

    // Raw text ends at its element's end tag in any case; xmp's is text a reader sees.
    {"raw_text_elements",
     "<STYLE>p:after { content: \"<p>x</p>\" }</Style>\n"
     "<SCRIPT>document.write(\"<p>Not text.</p>\")</SCRIPT >\n<p>After the script.</p>\n"
     "<script>if (a < b) c = '</scrip'</script>\n<p>After the second script.</p>\n"
     "<xmp><b>Shown</b> as it stands</XMP>\n<iframe><p>Fallback</p></IFRAME><p>After the frame.</p>\n",
     {}, "UTF-8",
     entry("<p>", 3, "After the script.") + entry("<p>", 5, "After the second script.") +
         entry("<xmp>", 6, "<b>Shown</b> as it stands") + entry("<iframe>", 7, "<p>Fallback</p>") +
         entry("<p>", 7, "After the frame."),
     {{"<b>Shown</b> as it stands", "<b>Gezeigt</b>, wie es steht"}},
     "<STYLE>p:after { content: \"<p>x</p>\" }</Style>\n"
     "<SCRIPT>document.write(\"<p>Not text.</p>\")</SCRIPT >\n<p>After the script.</p>\n"
     "<script>if (a < b) c = '</scrip'</script>\n<p>After the second script.</p>\n"
     "<xmp><b>Gezeigt</b>, wie es steht</XMP>\n<iframe><p>Fallback</p></IFRAME><p>After the frame.</p>\n"},

    {"pre_tag_with_a_line_break",
     "<pre\n>  kept   blanks\n  here</pre\n>\n<p>After   the pre.</p>\n",
     {}, "UTF-8",
     entry("<pre>", 2, "\"\n\"kept   blanks\\n\"\n\"  here") + entry("<p>", 5, "After the pre."),
     {{"kept   blanks\\n  here", "Leerzeichen   bleiben\\n  hier"}},
     "<pre\n>  Leerzeichen   bleiben\n  hier</pre\n>\n<p>After   the pre.</p>\n"},

    // Title and textarea hold text: what looks like a tag there is text, in a translation too.
    {"title_and_textarea",
     "<title>R&D <and> more</title>\n<textarea>Type <p>here</p>\n  &amp; there</textarea>\n",
     {}, "UTF-8",
     entry("<title>", 1, "R&D <and> more") + entry("<textarea>", 2, "\"\n\"Type <p>here</p>\\n\"\n\"  &amp; there"),
     {{"R&D <and> more", "F&E <und> mehr"}},
     "<title>F&E <und> mehr</title>\n<textarea>Type <p>here</p>\n  &amp; there</textarea>\n"},

    // Text without a letter (a number, an arrow, a rule) is no entry; text with one is.
    {"no_letter_no_entry",
     "<p>42</p>\n<p>-></p>\n<p>---</p>\n<td>&rarr; 3.14 &mdash;</td>\n<p><b>1</b> + <i>2</i></p>\n<p>Step 2</p>\n",
     {}, "UTF-8",
     entry("<p>", 6, "Step 2"),
     {{"Step 2", "Schritt 2"}},
     "<p>42</p>\n<p>-></p>\n<p>---</p>\n<td>&rarr; 3.14 &mdash;</td>\n<p><b>1</b> + <i>2</i></p>\n<p>Schritt 2</p>\n"},

    // An entry that is all one inline code element says so after its element, for a
    // translator's or a CAT tool's filter; code inside a sentence, <kbd> and <var> do not.
    {"inline_code_entries",
     "<p><code>dns.getServers()</code></p>\n<li> <b><CODE class=\"js\">a.b()</CODE></b> </li>\n"
     "<pre><code>let a = b;</code></pre>\n<p><samp>Error 42</samp></p>\n<p><tt>ls -l</tt></p>\n"
     "<p>Call <code>x()</code> now.</p>\n<p><code>a</code> and <code>b</code></p>\n<p><kbd>Enter</kbd></p>\n"
     "<p><var>name</var></p>\n<h2><code>dns.getServers()</code></h2>\n",
     {}, "UTF-8",
     "\n#. <p>\n#. <h2>\n#. code\n#: page.html:1 page.html:10\nmsgid \"dns.getServers()\"\nmsgstr \"\"\n"
     "\n#. <li>\n#. code\n#: page.html:2\nmsgid \"a.b()\"\nmsgstr \"\"\n"
     "\n#. <pre>\n#. code\n#: page.html:3\nmsgid \"let a = b;\"\nmsgstr \"\"\n"
     "\n#. <p>\n#. code\n#: page.html:4\nmsgid \"Error 42\"\nmsgstr \"\"\n"
     "\n#. <p>\n#. code\n#: page.html:5\nmsgid \"ls -l\"\nmsgstr \"\"\n" +
         entry("<p>", 6, "Call <code>x()</code> now.") + entry("<p>", 7, "<code>a</code> and <code>b</code>") +
         entry("<p>", 8, "Enter") + entry("<p>", 9, "name"),
     {{"Error 42", "Fehler 42"}},
     "<p><code>dns.getServers()</code></p>\n<li> <b><CODE class=\"js\">a.b()</CODE></b> </li>\n"
     "<pre><code>let a = b;</code></pre>\n<p><samp>Fehler 42</samp></p>\n<p><tt>ls -l</tt></p>\n"
     "<p>Call <code>x()</code> now.</p>\n<p><code>a</code> and <code>b</code></p>\n<p><kbd>Enter</kbd></p>\n"
     "<p><var>name</var></p>\n<h2><code>dns.getServers()</code></h2>\n"},

    {"notranslate_class",
     "<p class=\"intro notranslate\" title=\"Not this\">Brand <b>Name</b></p>\n<div class=\"notranslate\"><p>Nor "
     "<div>this</div></p></div>\n<p>Translated <span class=\"x notranslate\">Keep</span> here.</p>\n"
     "<p class=\"notranslated\">Offered.</p>\n",
     {}, "UTF-8",
     entry("<p>", 3, "Translated <span class=\\\"x notranslate\\\">Keep</span> here.") + entry("<p>", 4, "Offered."),
     {{"Translated <span class=\\\"x notranslate\\\">Keep</span> here.",
       "<span class=\\\"x notranslate\\\">Keep</span> wird hier übersetzt."}},
     "<p class=\"intro notranslate\" title=\"Not this\">Brand <b>Name</b></p>\n<div class=\"notranslate\"><p>Nor "
     "<div>this</div></p></div>\n<p><span class=\"x notranslate\">Keep</span> wird hier übersetzt.</p>\n"
     "<p class=\"notranslated\">Offered.</p>\n"},

    // The marks are read as a browser reads the values: in any case, with their character
    // references; a value whose reference makes it another word marks nothing.
    {"untranslatable_marks_in_any_case_and_with_references",
     "<p><span class=\"x NoTranslate\">Brand</span></p>\n<p><span translate=\"n&#111;\">Mark</span></p>\n"
     "<p><span class=\"note&#9;NOTRANSLATE\">Kept</span></p>\n<p><span class=\"notranslate&amp;\">Offered</span></p>\n"
     "<p><b translate=\"&#78;O\">Name</b> stays.</p>\n",
     {}, "UTF-8",
     entry("<p>", 4, "Offered") + entry("<p>", 5, "<b translate=\\\"&#78;O\\\">Name</b> stays."),
     {{"Offered", "Angeboten"},
      {"<b translate=\\\"&#78;O\\\">Name</b> stays.", "<b translate=\\\"&#78;O\\\">Name</b> bleibt."}},
     "<p><span class=\"x NoTranslate\">Brand</span></p>\n<p><span translate=\"n&#111;\">Mark</span></p>\n"
     "<p><span class=\"note&#9;NOTRANSLATE\">Kept</span></p>\n<p><span class=\"notranslate&amp;\">Angeboten</span></p>\n"
     "<p><b translate=\"&#78;O\">Name</b> bleibt.</p>\n"},

    // An inline element marked translate="no" stays in its sentence as one piece, bytes as
    // they stand, which a translation keeps whole and may move; its attributes are left out
    // with it. At the edges it stays in the entry, as other inline pieces do; an entry of
    // nothing else is not offered; a block element marked so is no entry at all. One that
    // the page's end leaves open ends its sentence.
    {"translate_no_inside_a_sentence",
     "<p>Run <span translate=\"no\" title=\"Not this\">detag\n   po</span> on the page.</p>\n"
     "<p><span translate=\"NO\">Brand</span> makes <span translate=\"no\">a <span>b</span> c</span> here.</p>\n"
     "<p>See <img translate=\"no\" src=\"a.png\" alt=\"Not offered\"> above.</p>\n"
     "<p><span translate=\"no\">Only</span></p>\n"
     "<p><span translate=\"no\">One</span> <!-- x --> <span translate=\"no\">Two</span>.</p>\n"
     "<p translate=\"no\">Block <b>not</b> offered.</p>\n"
     "<p>Ends <span translate=\"no\">open\n",
     {}, "UTF-8",
     entry("<p>", 1, "\"\n\"Run <span translate=\\\"no\\\" title=\\\"Not this\\\">detag po</span> on the page.") +
         entry("<p>", 3,
               "\"\n\"<span translate=\\\"NO\\\">Brand</span> makes <span translate=\\\"no\\\">a <span>b</\"\n"
               "\"span> c</span> here.") +
         entry("<p>", 4, "See <img translate=\\\"no\\\" src=\\\"a.png\\\" alt=\\\"Not offered\\\"> above.") +
         entry("<p>", 8, "Ends"),
     {{"Run <span translate=\\\"no\\\" title=\\\"Not this\\\">detag po</span> on the page.",
       "Die Seite mit <span translate=\\\"no\\\" title=\\\"Not this\\\">detag po</span> bearbeiten."},
      {"<span translate=\\\"NO\\\">Brand</span> makes <span translate=\\\"no\\\">a <span>b</span> c</span> here.",
       "<span translate=\\\"no\\\">a <span>b</span> c</span> macht <span translate=\\\"NO\\\">Brand</span> hier."},
      {"See <img translate=\\\"no\\\" src=\\\"a.png\\\" alt=\\\"Not offered\\\"> above.",
       "Oben <img translate=\\\"no\\\" src=\\\"a.png\\\" alt=\\\"Not offered\\\"> sehen."},
      {"Ends", "Endet"}},
     "<p>Die Seite mit <span translate=\"no\" title=\"Not this\">detag\n   po</span> bearbeiten.</p>\n"
     "<p><span translate=\"no\">a <span>b</span> c</span> macht <span translate=\"NO\">Brand</span> hier.</p>\n"
     "<p>Oben <img translate=\"no\" src=\"a.png\" alt=\"Not offered\"> sehen.</p>\n"
     "<p><span translate=\"no\">Only</span></p>\n"
     "<p><span translate=\"no\">One</span> <!-- x --> <span translate=\"no\">Two</span>.</p>\n"
     "<p translate=\"no\">Block <b>not</b> offered.</p>\n"
     "<p>Endet <span translate=\"no\">open\n"},

    // A declared UTF-16 is UTF-8 for a page whose bytes were read as ASCII to find it.
    {"utf16_declared_on_an_8bit_page",
     "<meta charset=\"utf-16\"><p>Plain text.</p>\n",
     {}, "UTF-8",
     entry("<p>", 1, "Plain text."),
     {{"Plain text.", "Schlichter Text."}},
     "<meta charset=\"utf-16\"><p>Schlichter Text.</p>\n"},

    {"charset_from_http_equiv_as_written",
     "<META CONTENT=\"text/html; charset=ISO-8859-1\" HTTP-EQUIV=\"content-type\">\n<p>Caf\xE9 au lait.</p>\n",
     {}, "ISO-8859-1",
     entry("<p>", 2, "Café au lait."),
     {{"Café au lait.", "Milchkaffee — ह."}},
     "<META CONTENT=\"text/html; charset=ISO-8859-1\" HTTP-EQUIV=\"content-type\">\n<p>Milchkaffee &#8212; &#2361;.</p>\n"},

    {"unquoted_meta_charset",
     "<meta charset=iso-8859-1>\n<p>Caf\xE9.</p>\n",
     {}, "iso-8859-1",
     entry("<p>", 2, "Café."),
     {}, ""},

    // A tag's quoted value holds no declaration, whatever it looks like.
    {"declaration_inside_a_value",
     "<link href='<meta charset=\"iso-8859-1\">'>\n<p>Café.</p>\n",
     {}, "UTF-8",
     entry("<p>", 2, "Café."),
     {}, ""},

    // Only the first 1,024 bytes declare; a declaration inside a comment declares nothing.
    {"declaration_beyond_the_first_1024_bytes",
     "<!-- it's > <meta charset=\"iso-8859-1\"> -->\n" + long_comment + "<meta charset=\"iso-8859-1\">\n<p>Café.</p>\n",
     {}, "UTF-8",
     entry("<p>", 4, "Café."),
     {}, ""},

    // The byte order mark comes before a declaration.
    {"utf8_byte_order_mark_before_a_declaration",
     "\xEF\xBB\xBF<meta charset=\"iso-8859-1\"><p>Café.</p>\n",
     {}, "UTF-8",
     entry("<p>", 1, "Café."),
     {{"Café.", "Kaffee."}},
     "\xEF\xBB\xBF<meta charset=\"iso-8859-1\"><p>Kaffee.</p>\n"},

    {"utf8_spelled_utf8",
     "<p>Café.</p>\n",
     {"--charset", "utf8"}, "UTF-8",
     entry("<p>", 1, "Café."),
     {{"Café.", "Kaffee ह."}},
     "<p>Kaffee ह.</p>\n"},

    // A stateful charset returns to its initial state after each translated piece, also
    // before a reference of a character it cannot hold.
    {"iso_2022_jp_ends_each_piece_in_its_initial_state",
     in_charset("<p>日本語の文。</p>\n<p>二番目 <b>太字</b> です。</p>\n", "ISO-2022-JP"),
     {"--charset", "ISO-2022-JP"}, "ISO-2022-JP",
     entry("<p>", 1, "日本語の文。") + entry("<p>", 2, "二番目 <b>太字</b> です。"),
     {{"日本語の文。", "翻訳€済み"}, {"二番目 <b>太字</b> です。", "<b>太字</b>二番目"}},
     in_charset("<p>翻訳", "ISO-2022-JP") + "&#8364;" + in_charset("済み</p>\n<p>", "ISO-2022-JP") +
         in_charset("<b>", "ISO-2022-JP") + in_charset("太字", "ISO-2022-JP") + in_charset("</b>", "ISO-2022-JP") +
         in_charset("二番目", "ISO-2022-JP") + in_charset("</p>\n", "ISO-2022-JP")},
};

class HtmlReading : public ::testing::TestWithParam<HtmlCase> {
protected:
    std::vector<std::string> command(std::vector<std::string> words, const std::vector<std::string>& rest) const
    {
        words.insert(words.end(), GetParam().options.begin(), GetParam().options.end());
        words.insert(words.end(), rest.begin(), rest.end());
        words.push_back("h");
        return words;
    }
    ScratchDir dir;
};

TEST_P(HtmlReading, TemplateAndBuild)
{
    const HtmlCase& c = GetParam();
    dir.write("page.html", c.document);
    RunResult r = run_po(dir, command({"extract", "-o", "page.pot"}, {"page.html"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string pot = dir.read("page.pot");
    EXPECT_EQ(visible(pot), visible(template_header("Translation template of page.html, made by detag-po.", "page.html",
                                                    "h", c.charset) +
                                    c.entries));
    run_tool(dir, MSGFMT_BIN, {"-c", "--check-format", "-o", "/dev/null", "page.pot"});

    r = run_po(dir, command({"build", "-o", "from_template"}, {"page.html", "page.pot"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("from_template") == c.document) << visible(dir.read("from_template"));
    english_translation(dir, "page.pot", "en.po");
    r = run_po(dir, command({"build", "-o", "from_msgen"}, {"page.html", "en.po"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("from_msgen") == c.document) << visible(dir.read("from_msgen"));

    if (c.translations.empty()) return;
    std::string po = pot;
    for (const auto& [msgid, msgstr] : c.translations) po = translate(po, msgid, msgstr);
    dir.write("de.po", po);
    r = run_po(dir, command({"build", "-o", "translated"}, {"page.html", "de.po"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(visible(dir.read("translated")), visible(c.translated));
}

INSTANTIATE_TEST_SUITE_P(Pages, HtmlReading, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<HtmlCase>& p) { return p.param.label; });

// Documents in UTF-16, by their byte order mark or --charset: read in UTF-8, written back
// in their own byte order with their one byte order mark.
struct Utf16Case {
    std::string label;
    std::string mark;      // the byte order mark the file begins with
    const char* charset;   // the bytes after it
    std::vector<std::string> options;
    std::string recorded;  // X-Detag-Charset
};

void PrintTo(const Utf16Case& c, std::ostream* os) { *os << c.label; }

class Utf16 : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16, ReadInUtf8WrittenBack)
{
    const Utf16Case& c = GetParam();
    const std::string page = "<html><body>\n<p>Grüße aus dem Teich.</p>\n<p>Zweiter <b>Absatz</b>.</p>\n</body></html>\n";
    const std::string document = c.mark + in_charset(page, c.charset);
    ScratchDir dir;
    dir.write("page.html", document);
    std::vector<std::string> extract{"extract", "-o", "page.pot"};
    extract.insert(extract.end(), c.options.begin(), c.options.end());
    extract.insert(extract.end(), {"page.html", "h"});
    RunResult r = run_po(dir, extract);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "page.pot: 2 entries from 2 segments of 1 document\n");
    const std::string pot = dir.read("page.pot");
    EXPECT_EQ(pot, template_header("Translation template of page.html, made by detag-po.", "page.html", "h", c.recorded) +
                       entry("<p>", 2, "Grüße aus dem Teich.") + entry("<p>", 3, "Zweiter <b>Absatz</b>."));

    std::vector<std::string> build{"build", "-o", "same"};
    build.insert(build.end(), c.options.begin(), c.options.end());
    build.insert(build.end(), {"page.html", "page.pot", "h"});
    r = run_po(dir, build);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(dir.read("same") == document);

    dir.write("de.po", translate(translate(pot, "Grüße aus dem Teich.", "Greetings from the pond €."),
                                 "Zweiter <b>Absatz</b>.", "<b>Second</b> paragraph."));
    build[2] = "translated";
    build[build.size() - 2] = "de.po";
    r = run_po(dir, build);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expected = "<html><body>\n<p>Greetings from the pond €.</p>\n<p><b>Second</b> paragraph.</p>\n</body></html>\n";
    EXPECT_EQ(visible(dir.read("translated")), visible(c.mark + in_charset(expected, c.charset)));
}

INSTANTIATE_TEST_SUITE_P(
    Marks, Utf16,
    ::testing::Values(Utf16Case{"little_endian_by_its_mark", "\xFF\xFE", "UTF-16LE", {}, "UTF-16LE"},
                      Utf16Case{"big_endian_by_its_mark", "\xFE\xFF", "UTF-16BE", {}, "UTF-16BE"},
                      Utf16Case{"charset_utf16_with_a_mark", "\xFF\xFE", "UTF-16LE", {"--charset", "UTF-16"}, "UTF-16"},
                      Utf16Case{"charset_utf16_without_a_mark", "", "UTF-16BE", {"--charset", "UTF-16"}, "UTF-16"},
                      Utf16Case{"charset_utf16le_without_a_mark", "", "UTF-16LE", {"--charset", "utf-16le"}, "utf-16le"}),
    [](const ::testing::TestParamInfo<Utf16Case>& p) { return p.param.label; });

// A UTF-16 document whose bytes do not come back from the text they hold (a lone
// surrogate) is refused, with nothing written.
TEST(Utf16, LoneSurrogateRefused)
{
    ScratchDir dir;
    dir.write("page.html", std::string("\xFF\xFE<\0p\0>\0\x00\xD8x\0", 12));
    RunResult r = run_po(dir, {"extract", "page.html", "h"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "detag-po: page.html is not UTF-16LE (from its byte order mark): line 1 holds the byte 0x00 (offset 8)\n");
    EXPECT_EQ(list_files(dir.path()).size(), 1u);
}

} // namespace
