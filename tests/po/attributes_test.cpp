// Attribute values people read: each kind is an entry of its own, named in its comment; a
// translation goes inside the value's own quotes, also where the tag stands in a
// translated sentence; translate="no" offers nothing.
#include "po_support.h"

using namespace testing_support;

namespace {

const std::string form_page =
    "<html><head>\n"
    "<meta name=\"description\" content=\"A guide to ponds\">\n"
    "<meta name=\"keywords\" content=\"pond, fish\">\n"
    "<meta name=\"viewport\" content=\"width=device-width\">\n"
    "</head><body>\n"
    "<p>See the <img src=\"koi.png\" alt=\"A koi in the pond\"> picture and <a href=\"x.html\" title='More on koi'>this page</a>.</p>\n"
    "<form><input type=\"text\" placeholder=\"Your name\" value=\"Fred\">\n"
    "<input type=\"submit\" value=\"Send it\"><input type=reset value=\"Clear\">\n"
    "<button aria-label=\"Close the form\">X</button>\n"
    "<select><option label=\"First choice\">1</option></select></form>\n"
    "<div translate=\"no\"><p title=\"Not this\">Brand <div>Name</div> stays</p></div>\n"
    "<p>After the brand.</p>\n"
    "<img alt=\"\" src=\"empty.png\"><img alt=\"123\"><img alt=Unquoted>\n"
    "</body></html>\n";

// `msgid` comes with its PO quotes and escapes already written, because a long one is spread over
// several quoted lines that start with an empty "". The leading newline is the blank line between
// entries, so joined calls give a run of the catalogue as it is printed.
std::string entry(const std::string& comment, int line, const std::string& msgid)
{
    return "\n#. " + comment + "\n#: page.html:" + std::to_string(line) + "\nmsgid " + msgid + "\nmsgstr \"\"\n";
}

// The whole listing is compared, so an entry too many fails just as a missing one does, and so
// does a change of order: a sentence comes before the attributes of the tags inside it, while the
// button's aria-label comes before the button's own text.
TEST(Attributes, HtmlEntries)
{
    ScratchDir dir;
    dir.write("page.html", form_page);
    RunResult r = run_po(dir, {"extract", "-o", "-", "page.html", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string expected =
        entry("attribute content of <meta>", 2, "\"A guide to ponds\"") +
        entry("attribute content of <meta>", 3, "\"pond, fish\"") +
        entry("<p>", 6,
              "\"\"\n\"See the <img src=\\\"koi.png\\\" alt=\\\"A koi in the pond\\\"> picture and <a \"\n"
              "\"href=\\\"x.html\\\" title='More on koi'>this page</a>.\"") +
        entry("attribute alt of <img>", 6, "\"A koi in the pond\"") +
        entry("attribute title of <a>", 6, "\"More on koi\"") +
        entry("attribute placeholder of <input>", 7, "\"Your name\"") +
        entry("attribute value of <input>", 8, "\"Send it\"") +
        entry("attribute value of <input>", 8, "\"Clear\"") +
        entry("attribute aria-label of <button>", 9, "\"Close the form\"") +
        entry("<button>", 9, "\"X\"") +
        entry("attribute label of <option>", 10, "\"First choice\"") +
        entry("<p>", 12, "\"After the brand.\"");
    // Cuts off the header: the search finds the blank line before the first entry, and the + 1
    // keeps one of its two newlines, the one entry() begins with. Without a match, npos + 1 wraps
    // to 0 and the whole output is compared.
    EXPECT_EQ(r.out.substr(r.out.find("\n\n#.") + 1), expected);
}

// Quote characters in a translated value are written as HTML writes them; the value inside
// a translated sentence is translated in place, whatever the order of the pieces.
TEST(Attributes, HtmlTranslationsInPlace)
{
    ScratchDir dir;
    dir.write("page.html", form_page);
    std::string po = extracted(dir, "page.html", {"h"});
    po = translate(po, "A koi in the pond", "Ein \\\"Koi\\\" im Teich");
    po = translate(po, "More on koi", "Mehr über Kois, Teich's");
    // The translated sentence puts the link before the image and still holds the English alt and
    // title. Their translations come from their own entries, set above.
    po = translate(po, "See the <img src=\\\"koi.png\\\" alt=\\\"A koi in the pond\\\"> picture and <a href=\\\"x.html\\\" "
                       "title='More on koi'>this page</a>.",
                   "Auf <a href=\\\"x.html\\\" title='More on koi'>dieser Seite</a> das Bild <img src=\\\"koi.png\\\" "
                   "alt=\\\"A koi in the pond\\\"> ansehen.");
    po = translate(po, "Send it", "Senden");
    po = translate(po, "A guide to ponds", "Ein Teichführer");
    dir.write("de.po", po);
    RunResult r = run_po(dir, {"build", "page.html", "de.po", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Five of the twelve entries are 41.67 %, printed as 41: the percentage is cut, not rounded.
    EXPECT_EQ(r.out, "5 of 12 entries translated (41 %), 0 fuzzy not used\n");
    const std::string german_form = replace_first(form_page, "<html>", "<html lang=\"de\">");
    std::string expected = replace_first(german_form, "content=\"A guide to ponds\"", "content=\"Ein Teichführer\"");
    // The double quotes in the alt become &quot; and the apostrophe in the title, whose value
    // stands in single quotes, becomes &#39;.
    expected = replace_first(expected,
                             "See the <img src=\"koi.png\" alt=\"A koi in the pond\"> picture and <a href=\"x.html\" "
                             "title='More on koi'>this page</a>.",
                             "Auf <a href=\"x.html\" title='Mehr über Kois, Teich&#39;s'>dieser Seite</a> das Bild "
                             "<img src=\"koi.png\" alt=\"Ein &quot;Koi&quot; im Teich\"> ansehen.");
    expected = replace_first(expected, "value=\"Send it\"", "value=\"Senden\"");
    EXPECT_EQ(dir.read("page.de.html"), expected);

    // The value translated in a sentence left as it is.
    dir.write("de.po", translate(extracted(dir, "page.html", {"h"}), "A koi in the pond", "Ein Koi"));
    // The sentence's own entry is untranslated here, so the paragraph stays English and just its
    // alt changes.
    r = run_po(dir, {"build", "-o", "alt_only.html", "page.html", "de.po", "h"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.read("alt_only.html"), replace_first(german_form, "alt=\"A koi in the pond\"", "alt=\"Ein Koi\""));
}

// Both kinds of quotes occur, and the :p. line carries a text attribute that must not be offered.
const std::string notes_guide = ":userdoc.\n"
                                ":note text='Careful'.Do not drain the pond.\n"
                                ":nt text=\"Hint\".Feed in the morning.\n"
                                ":caution text='Stop'.Look first.\n"
                                ":warning text='Danger'.Deep water.\n"
                                ":p text='Not read'.A paragraph.\n"
                                ":euserdoc.\n";

TEST(Attributes, IpfTextOfNotes)
{
    ScratchDir dir;
    dir.write("guide.ipf", notes_guide);
    std::string po = extracted(dir, "guide.ipf", {"i"});
    // Comment, source line and msgid are searched as one string, which ties each value to its tag
    // and place.
    for (const char* label : {"#. text of :note.\n#: guide.ipf:2\nmsgid \"Careful\"", "#. text of :nt.\n#: guide.ipf:3\nmsgid \"Hint\"",
                              "#. text of :caution.\n#: guide.ipf:4\nmsgid \"Stop\"",
                              "#. text of :warning.\n#: guide.ipf:5\nmsgid \"Danger\""})
        EXPECT_NE(po.find(label), std::string::npos) << label;
    EXPECT_EQ(po.find("Not read"), std::string::npos);

    dir.write("de.po", translate(translate(po, "Careful", "Vorsicht"), "Hint", "Tipp"));
    RunResult r = run_po(dir, {"build", "guide.ipf", "de.po", "i"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Stop and Danger were left untranslated and keep their English text; each replaced value
    // keeps the quotes it had.
    EXPECT_EQ(dir.read("guide.de.ipf"),
              replace_first(replace_first(notes_guide, "text='Careful'", "text='Vorsicht'"), "text=\"Hint\"", "text=\"Tipp\""));

    // IPF has no way to write a quote character inside a value.
    dir.write("de.po", translate(po, "Careful", "Vorsicht's"));
    // The value stands in single quotes, so the apostrophe in "Vorsicht's" would end it early. The
    // output gets a name of its own because guide.de.ipf is already there from the build above.
    r = run_po(dir, {"build", "-o", "out.ipf", "guide.ipf", "de.po", "i"});
    EXPECT_EQ(r.status, 1);
    // The line can be looked up in the untranslated `po`, since the msgid stands before the msgstr
    // that was filled in.
    EXPECT_EQ(r.err, "detag-po: de.po:" + line_of(po, "msgid \"Careful\"") +
                         ": the translation of 'Careful' holds the quote character ', which an attribute value cannot "
                         "hold in this markup\ndetag-po: nothing written: 1 error\n");
    EXPECT_FALSE(list_files(dir.path()).count("out.ipf"));
}

} // namespace
