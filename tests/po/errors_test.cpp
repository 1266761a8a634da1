// Errors of detag-po: each is listed, every one of them, and nothing is written; usage
// errors exit 2, the others 1.
#include "po_support.h"

#include <sys/stat.h>

using namespace testing_support;

namespace {

// Gives three entries, one for the heading and one for each paragraph, so a single translated
// entry is 1 of 3, the 33 % that keep_not_reached expects. The two paragraphs differ on purpose:
// one holds a bare <b> pair, the other an <a> with an attribute, which can be changed as well as
// dropped.
const std::string page =
    "<html><body>\n"
    "<h1>Pond care</h1>\n"
    "<p>Press <b>Enter</b> now.</p>\n"
    "<p>Read <a href=\"guide.html\">the guide</a> first.</p>\n"
    "</body></html>\n";

// The first paragraph holds no piece, so a ':' or '&' typed in its translation can only count as
// added. The second holds an :hp2. pair, for the cases about order and about a line that begins
// with a dot.
const std::string guide = ":userdoc.\n:p.Check the pump.\n:p.Read :hp2.this:ehp2. first.\n:euserdoc.\n";
// The note's text attribute is an entry of its own, 'Careful', so the rule against a '.' first on
// a line can be tested inside an attribute as well as in running text.
const std::string notes = ":userdoc.\n:note text='Careful'.Do not drain the pond.\n:euserdoc.\n";
// The opening tag is long enough that a message about it shows only the part around the
// difference, with "..." for the rest.
const std::string options_page =
    "<p>See <a class=\"reference internal\" href=\"../commands/option_duplicates.html#syntax\">the syntax</a> first.</p>\n";
// The msgid of options_page as PO source spells it, with each double quote of the tag escaped by a
// backslash; the C++ literal doubles those backslashes once more.
const std::string options_msgid =
    "See <a class=\\\"reference internal\\\" href=\\\"../commands/option_duplicates.html#syntax\\\">the syntax</a> first.";
// The \xE9 is é as one ISO-8859-1 byte, which is not UTF-8; the meta element names the charset, so
// the page is still read. Escapes in its PO file must make UTF-8 all the same, as the case that
// uses it shows.
const std::string latin1_page = "<html><head><meta charset=\"iso-8859-1\"></head><body>\n<p>Caf\xE9</p>\n<p>Pond care</p>\n</body></html>\n";

// Each é is the two bytes C3 A9, so n of them take 2n bytes. Behind a one-byte x, whole characters
// end at odd offsets only: x and 19 of them are 39 bytes, x and 20 are 41, and a cut at byte 40
// would split one. The expected message therefore stops after 19.
std::string e_acutes(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i) text += "\xC3\xA9";
    return text;
}

// Works on PO source, so the language may carry PO escapes: "de\\000x" in C++ puts the characters
// \000 into the file, and detag-po makes the NUL when it reads the string.
std::string with_language(const std::string& pot, const std::string& language)
{
    // Relies on the header holding exactly the line "Language: de\n"; the template has to be given
    // that language before it comes here.
    return replace_first(pot, "\"Language: de\\n\"", "\"Language: " + language + "\\n\"");
}

// One failing build: a document, a way to spoil its translation, and what the run must print. The
// translation is a plain function pointer, so a lambda in the list can capture nothing; it may
// still use the constants above, which need no capture.
struct Fault {
    // Becomes the test's name, so it has to be unique and made of letters, digits and underscores.
    // The test body also compares it with two labels that need a different template,
    // document_not_utf8 and markup_differs; renaming either here alone would break its case.
    std::string label;
    std::string document_name;
    // What build reads. The template is made from these same bytes, except for document_not_utf8,
    // whose bytes extract would refuse.
    std::string document;
    // The markup named on build's command line; extract gets the same one except in
    // markup_differs.
    MarkupArgs markup;
    // Makes the translation from the template; the message names its lines.
    std::string (*translation)(const std::string& pot);
    // They go right after the command word: {"--keep", "40"} gives build --keep 40 page.html de.po
    // h.
    std::vector<std::string> args; // the build's, before DOCUMENT de.po and the markup
    // The expected standard error, with "@LINE(msgid text)" for the PO line of that msgid.
    std::string err;
    // Expected standard output, compared in full; a failed build prints nothing there, so it is
    // empty throughout the list.
    std::string out;
};

// GoogleTest finds this by argument-dependent lookup and shows the label; without it a failure
// would print the struct's raw bytes.
void PrintTo(const Fault& f, std::ostream* os) { *os << f.label; }

// The message with each "@(TEXT)" replaced by the line where TEXT stands in the PO file.
std::string with_lines(std::string message, const std::string& po)
{
    // Each search starts again at the front, and the loop ends because each round takes one marker
    // away. A message may hold several, such as one for each PO syntax error.
    for (std::size_t at; (at = message.find("@(")) != std::string::npos;) {
        // The first ')' ends the marker, so the text inside can hold none. A line break is
        // allowed: an entry wrapped over several lines is found by its empty msgid line together
        // with the start of the next one.
        const std::size_t end = message.find(')', at);
        // The count end + 1 - at covers the whole marker, and at + 2 skips "@(". For "@(ab)" at 0,
        // end is 4: five characters are replaced, and the two from offset 2, "ab", are looked up.
        message.replace(at, end + 1 - at, line_of(po, message.substr(at + 2, end - at - 2)));
    }
    return message;
}

// For the cases whose fault lies in the document, the markup or the options rather than in the PO
// file.
std::string untouched(const std::string& pot) { return pot; }

// Translations that fail the check against their msgid are counted in a last line, "nothing
// written: N errors"; a PO file, header, document or option that stops the run earlier gives its
// own message without that count. The list copies page, guide and the other constants during
// start-up, in order of definition, so they have to stay above it.
const std::vector<Fault> faults{
    {"piece_lacking", "page.html", page, {"h"},
     [](const std::string& pot) { return translate(pot, "Press <b>Enter</b> now.", "Jetzt <b>Enter drücken."); }, {},
     "detag-po: de.po:@(msgid \"Press): the translation of 'Press <b>Enter</b> now.' lacks </b>\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    {"pieces_added_and_changed_all_listed", "page.html", page, {"h"},
     [](const std::string& pot) {
         // Four errors from two entries. The first adds <i> and </i>, two errors; the second
         // changes the href, which is one change and not one piece lacking and one added, and ends
         // in "<b.", which is read as the start of a tag and gets the hint about &lt;.
         return translate(translate(pot, "Press <b>Enter</b> now.", "Jetzt <b>Enter</b> <i>drücken</i>."),
                          "Read <a href=\\\"guide.html\\\">the guide</a> first.",
                          "Zuerst <a href=\\\"anleitung.html\\\">die Anleitung</a> lesen, a <b.");
     },
     {},
     "detag-po: de.po:@(msgid \"Press): the translation of 'Press <b>Enter</b> now.' adds <i>\n"
     "detag-po: de.po:@(msgid \"Press): the translation of 'Press <b>Enter</b> now.' adds </i>\n"
     "detag-po: de.po:@(msgid \"Read): the translation of 'Read <a href=\"guide.html\">the guide</a>...' changes "
     "<a href=\"guide.html\"> to <a href=\"anleitung.html\">\n"
     "detag-po: de.po:@(msgid \"Read): the translation of 'Read <a href=\"guide.html\">the guide</a>...' adds <b. "
     "('<' starts a tag in HTML; write &lt; for a '<' meant as text)\n"
     "detag-po: nothing written: 4 errors\n",
     ""},
    // A closing tag where the opening one belongs is no change of the opening one.
    {"closing_tag_for_opening_one", "page.html", page, {"h"},
     [](const std::string& pot) { return translate(pot, "Press <b>Enter</b> now.", "Jetzt </b>Enter</b> drücken."); }, {},
     "detag-po: de.po:@(msgid \"Press): the translation of 'Press <b>Enter</b> now.' adds </b>\n"
     "detag-po: de.po:@(msgid \"Press): the translation of 'Press <b>Enter</b> now.' lacks <b>\n"
     "detag-po: nothing written: 2 errors\n",
     ""},
    // A long piece changed a little: each side shown where they differ.
    {"changes_a_long_piece_shown_where_it_differs", "page.html", options_page, {"h"},
     [](const std::string& pot) {
         // Only one letter is added, the e of "syntaxe", close to the tag's end. Both sides of the
         // message therefore leave out the long common start and show the tail, where a reader can
         // see the difference.
         return translate(pot, options_msgid,
                          "Zuerst <a class=\\\"reference internal\\\" href=\\\"../commands/option_duplicates.html#syntaxe\\\">"
                          "die Syntax</a> lesen.");
     },
     {},
     "detag-po: de.po:@(msgid \"\"\n\"See): the translation of 'See <a class=\"reference internal\"...' changes "
     "...ates.html#syntax\"> to ...ates.html#syntaxe\">\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    // An element marked translate="no" is one piece, content and all: changing its
    // content changes the piece, and so does dropping its end tag.
    {"changes_an_element_left_out", "page.html",
     "<p>Run <span translate=\"no\">detag <b>po</b></span> on the page.</p>\n<p>Use <code translate=\"no\">x()</code>.</p>\n",
     {"h"},
     [](const std::string& pot) {
         // The first translation alters one letter inside the marked element, detag to Detag, and
         // the message shows both elements whole. The second drops </code>, so all that is left of
         // the piece is its opening tag, and that is what the message gives as the changed form.
         return translate(translate(pot, "Run <span translate=\\\"no\\\">detag <b>po</b></span> on the page.",
                                    "Die Seite mit <span translate=\\\"no\\\">Detag <b>po</b></span> bearbeiten."),
                          "Use <code translate=\\\"no\\\">x()</code>.", "<code translate=\\\"no\\\">x() nehmen.");
     },
     {},
     "detag-po: de.po:@(msgid \"Run): the translation of 'Run <span translate=\"no\">detag...' changes "
     "<span translate=\"no\">detag <b>po</b></span> to <span translate=\"no\">Detag <b>po</b></span>\n"
     "detag-po: de.po:@(msgid \"Use): the translation of 'Use <code translate=\"no\">x()</code>.' changes "
     "<code translate=\"no\">x()</code> to <code translate=\"no\">\n"
     "detag-po: nothing written: 2 errors\n",
     ""},
    // An element left out opens and closes its element whole: it makes up for no opening
    // piece of its name.
    {"closes_before_it_opens_after_an_element_left_out", "page.html",
     "<p>Use <span translate=\"no\">x</span> and <span>the pump</span> now.</p>\n", {"h"},
     [](const std::string& pot) {
         // The pieces are the same as in the original, so nothing is lacking or added and order is
         // the sole error. Were the marked element counted as an open <span>, the </span> after it
         // would seem to close that one and the error would go unseen.
         return translate(pot, "Use <span translate=\\\"no\\\">x</span> and <span>the pump</span> now.",
                          "<span translate=\\\"no\\\">x</span> </span>und die Pumpe<span> nehmen.");
     },
     {},
     "detag-po: de.po:@(msgid \"Use): the translation of 'Use <span translate=\"no\">x</span> and...' closes </span> "
     "before it opens <span>\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    // A piece of a page in another charset is shown in UTF-8, as every message is.
    {"lacks_a_piece_of_a_latin1_page", "page.html",
     "<html><head><meta charset=\"iso-8859-1\"></head><body>\n<p>Caf\xE9 <b title=\"caf\xE9\">au lait</b></p>\n</body></html>\n",
     {"h"}, [](const std::string& pot) { return translate(pot, "Café <b title=\\\"café\\\">au lait</b>", "Milchkaffee</b>"); }, {},
     "detag-po: de.po:@(msgid \"Caf): the translation of 'Café <b title=\"café\">au lait</b>' lacks <b title=\"café\">\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    // Every piece there, but an element closed before it is opened.
    {"closes_before_it_opens", "page.html", page, {"h"},
     [](const std::string& pot) {
         // Both translations keep their pieces and only swap opening and closing ones, so each
         // gives one error about order and none about pieces. The second shows that the message
         // names the element alone, <a>, without the attributes of the piece.
         return translate(translate(pot, "Press <b>Enter</b> now.", "Jetzt </b>Enter<b> drücken."),
                          "Read <a href=\\\"guide.html\\\">the guide</a> first.",
                          "Zuerst </a>die Anleitung<a href=\\\"guide.html\\\"> lesen.");
     },
     {},
     "detag-po: de.po:@(msgid \"Press): the translation of 'Press <b>Enter</b> now.' closes </b> before it opens <b>\n"
     "detag-po: de.po:@(msgid \"Read): the translation of 'Read <a href=\"guide.html\">the guide</a>...' closes </a> before "
     "it opens <a>\n"
     "detag-po: nothing written: 2 errors\n",
     ""},
    {"closes_before_it_opens_in_ipf", "guide.ipf", guide, {"i"},
     [](const std::string& pot) { return translate(pot, "Read :hp2.this:ehp2. first.", "Zuerst :ehp2.dies:hp2. lesen."); }, {},
     "detag-po: de.po:@(msgid \"Read): the translation of 'Read :hp2.this:ehp2. first.' closes :ehp2. before it opens :hp2.\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    // In raw text (xmp) a browser reads no references: a character the charset cannot hold is
    // an error there.
    {"raw_text_cannot_hold_a_character", "page.html", "<meta charset=\"iso-8859-1\"><xmp>Price list</xmp>\n", {"h"},
     [](const std::string& pot) { return translate(pot, "Price list", "Preis in €"); }, {},
     "detag-po: de.po:@(msgid \"Price): the translation of 'Price list' holds '€', which iso-8859-1 cannot hold\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    {"colon_typed_in_ipf", "guide.ipf", guide, {"i"},
     [](const std::string& pot) { return translate(pot, "Check the pump.", "Hinweis: die Pumpe prüfen."); }, {},
     "detag-po: de.po:@(msgid \"Check): the translation of 'Check the pump.' adds : die Pumpe prüfen. "
     "(':' starts a tag in IPF; write &colon. for a ':' meant as text)\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    {"ampersand_typed_in_ipf", "guide.ipf", guide, {"i"},
     [](const std::string& pot) { return translate(pot, "Check the pump.", "Pumpe & Filter prüfen."); }, {},
     "detag-po: de.po:@(msgid \"Check): the translation of 'Check the pump.' adds & Filter prüfen. "
     "('&' starts a symbol in IPF; write &amp. for a '&' meant as text)\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    {"dot_first_on_a_line_in_ipf", "guide.ipf", guide, {"i"},
     [](const std::string& pot) { return translate(pot, "Read :hp2.this:ehp2. first.", "Zuerst :hp2.dies:ehp2.\\n.lesen"); }, {},
     "detag-po: de.po:@(msgid \"Read): the translation of 'Read :hp2.this:ehp2. first.' puts '.' first on a line, "
     "where IPF reads a dot command (write &per. for it)\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    {"po_syntax_errors_all_listed", "page.html", page, {"h"},
     [](const std::string& pot) {
         // The inner replacement takes the closing quote from "Pond care" and puts msgid_bogus on
         // a line of its own; the outer one puts a stray line before the next entry. That makes
         // three errors far enough apart to show that reading goes on after each one instead of
         // stopping at the first.
         return replace_first(replace_first(pot, "msgid \"Pond care\"", "msgid \"Pond care\nmsgid_bogus"),
                              "msgid \"Press", "what is this\nmsgid \"Press");
     },
     {},
     "detag-po: de.po:@(msgid \"Pond care): a string in double quotes was expected\n"
     "detag-po: de.po:@(msgid_bogus): a line that is no PO syntax: 'msgid_bogus'\n"
     "detag-po: de.po:@(what is this): a line that is no PO syntax: 'what is this'\n",
     ""},
    // Hostile or broken PO files: each refused with the line it stands on, nothing written,
    // and nothing of the file sent to the terminal raw.
    {"escapes_make_no_utf8_for_a_utf8_page", "page.html", page, {"h"},
     [](const std::string& pot) { return translate(pot, "Pond care", "Caf\\xe9 \\377\\200."); }, {},
     "detag-po: de.po:@(msgstr \"Caf): an escape in the string makes the byte 0xE9, which is not UTF-8: write the "
     "character itself\n", ""},
    {"escapes_make_no_utf8_for_a_latin1_page", "page.html", latin1_page, {"h"},
     [](const std::string& pot) { return translate(pot, "Pond care", "Caf\\xe9 \\377\\200."); }, {},
     "detag-po: de.po:@(msgstr \"Caf): an escape in the string makes the byte 0xE9, which is not UTF-8: write the "
     "character itself\n", ""},
    {"hex_escape_that_would_wrap_round", "page.html", page, {"h"},
     [](const std::string& pot) { return translate(pot, "Pond care", "\\x100000041"); }, {},
     "detag-po: de.po:@(msgstr \"\\x1): a \\x escape beyond \\xff, the largest byte\n", ""},
    {"no_po_syntax_with_an_escape_sequence", "page.html", page, {"h"},
     [](const std::string& pot) { return replace_first(pot, "msgid \"Press", "\x1b]0;owned\x07\x1b[2J\nmsgid \"Press"); }, {},
     "detag-po: de.po:@(\x1b]0;): a line that is no PO syntax: '?]0;owned??[2J'\n", ""},
    {"language_with_a_nul", "page.html", page, {"h"}, [](const std::string& pot) { return with_language(pot, "de\\000x"); }, {},
     "detag-po: de.po: the header's Language 'de?x' is no language tag (letters, digits, '_', '-' and '@'): give the "
     "output's name with -o\n", ""},
    {"language_with_an_escape_sequence", "page.html", page, {"h"},
     [](const std::string& pot) { return with_language(pot, "de\\033[2J"); }, {},
     "detag-po: de.po: the header's Language 'de?[2J' is no language tag (letters, digits, '_', '-' and '@'): give "
     "the output's name with -o\n", ""},
    {"language_with_a_path", "page.html", page, {"h"}, [](const std::string& pot) { return with_language(pot, "../../x"); }, {},
     "detag-po: de.po: the header's Language '../../x' is no language tag (letters, digits, '_', '-' and '@'): give "
     "the output's name with -o\n", ""},
    {"lone_cr_puts_a_dot_command_first_in_ipf", "guide.ipf", guide, {"i"},
     [](const std::string& pot) { return translate(pot, "Check the pump.", "Die Pumpe\\r.im secret.ipf"); }, {},
     "detag-po: de.po:@(msgid \"Check): the translation of 'Check the pump.' puts '.' first on a line, "
     "where IPF reads a dot command (write &per. for it)\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    {"dot_command_in_an_ipf_attribute", "guide.ipf", notes, {"i"},
     [](const std::string& pot) { return translate(pot, "Careful", "Vorsicht\\n.im secret.ipf"); }, {},
     "detag-po: de.po:@(msgid \"Careful): the translation of 'Careful' puts '.' first on a line, "
     "where IPF reads a dot command (write &per. for it)\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    {"lone_cr_before_a_dot_command_in_an_ipf_attribute", "guide.ipf", notes, {"i"},
     [](const std::string& pot) { return translate(pot, "Careful", "Vorsicht\\r.im secret.ipf"); }, {},
     "detag-po: de.po:@(msgid \"Careful): the translation of 'Careful' puts '.' first on a line, "
     "where IPF reads a dot command (write &per. for it)\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    // The entry's first words in a message end at a whole character.
    {"first_words_cut_at_a_whole_character", "page.html", "<p>x" + e_acutes(30) + " <b>b</b></p>\n", {"h"},
     [](const std::string& pot) { return translate(pot, "x" + e_acutes(30) + " <b>b</b>", "y <b>b"); }, {},
     "detag-po: de.po:@(msgid \"x): the translation of 'x" + e_acutes(19) + "...' lacks </b>\n"
     "detag-po: nothing written: 1 error\n",
     ""},
    {"markup_differs", "page.html", page, {"i"}, untouched, {},
     "detag-po: de.po: made for the markup 'h', but the command line names 'i': leave the markup out, or extract the "
     "template again\n", ""},
    {"no_language_and_no_output_name", "page.html", page, {"h"},
     [](const std::string& pot) { return replace_first(pot, "\"Language: de\\n\"", "\"Language: \\n\""); }, {},
     "detag-po: de.po: the header gives no Language to name the output: give its name with -o\n", ""},
    {"document_not_utf8", "page.html", "<p>Stra\xDF" "e</p>\n", {"h"}, untouched, {},
     "detag-po: page.html is not UTF-8: line 1 holds the byte 0xDF (offset 7); name its charset with --charset NAME "
     "(as iconv names it; IPF documents are usually in code page 850: --charset CP850)\n", ""},
    {"keep_not_reached", "page.html", page, {"h"},
     [](const std::string& pot) { return translate(pot, "Pond care", "Teichpflege"); }, {"--keep", "40"},
     "detag-po: 33 % of the entries are translated, less than --keep 40: nothing written\n",
     ""},
    {"output_is_the_document", "page.html", page, {"h"}, untouched, {"-o", "./page.html"},
     "detag-po: ./page.html would replace page.html, which this run reads\n", ""},
};

// Holds no state: each case makes its own ScratchDir in the test body, so no file passes from one
// case to another.
class Faults : public ::testing::TestWithParam<Fault> {};

// The order matters: write a document that extract accepts, make the PO file from it, put the
// case's own document in place, list the directory, and only then run build. The whole of standard
// error is compared, so a message too many fails as surely as one that is missing.
TEST_P(Faults, ListedAndNothingWritten)
{
    const Fault& f = GetParam();
    ScratchDir dir;
    // The template comes from a well-formed document of the same text.
    dir.write(f.document_name, f.label == "document_not_utf8" ? "<p>Strasse</p>\n" : f.document);
    // For markup_differs the template is made with 'h' while build is given 'i', so the header and
    // the command line disagree.
    const std::string po = f.translation(extracted(dir, f.document_name, f.label == "markup_differs" ? MarkupArgs{"h"} : f.markup));
    // Matters for document_not_utf8, where it replaces the well-formed stand-by with the bytes
    // that build must refuse; in the other cases it writes the same text again.
    dir.write(f.document_name, f.document);
    dir.write("de.po", po);
    // Maps names to contents and is taken once the inputs are in place, so the comparison at the
    // end catches a changed or emptied file as well as a new one.
    const auto before = list_files(dir.path());
    std::vector<std::string> args{"build"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    args.insert(args.end(), {f.document_name, "de.po"});
    RunResult r = run_po(dir, with_markup(args, f.markup));
    EXPECT_EQ(r.status, 1);
    // The markers are looked up in the spoiled PO text, not in the template: a case that inserts
    // lines moves the entries after them, and the messages must give the moved lines.
    EXPECT_EQ(r.err, with_lines(f.err, po));
    EXPECT_EQ(r.out, f.out);
    EXPECT_EQ(list_files(dir.path()), before);
}

// The labels serve as test names, so one case can be run alone with a filter.
INSTANTIATE_TEST_SUITE_P(BuildFailures, Faults, ::testing::ValuesIn(faults),
                         [](const ::testing::TestParamInfo<Fault>& p) { return p.param.label; });

// A translation that is no regular file, or none at all, is refused before any read, alike
// where build reads the file a piece at a time and where --use-fuzzy reads it whole.
TEST(Build, TranslationThatCannotBeRead)
{
    // Both ways of reading must give the same message, so each is tried on each kind of file.
    for (const bool use_fuzzy : {false, true}) {
        ScratchDir dir;
        dir.write("page.html", page);
        // An ASSERT, because without the directory the run would fail for another reason, a
        // missing file, and the comparison below would mislead.
        ASSERT_EQ(::mkdir((dir.path() + "/dir.po").c_str(), 0755), 0);
        // A plain open of a FIFO for reading waits for a writer, and none comes here: a build that
        // opened it before looking at its type would hang instead of failing.
        ASSERT_EQ(::mkfifo((dir.path() + "/fifo.po").c_str(), 0644), 0);
        const auto before = list_files(dir.path());
        // The first two reasons are detag-po's own words for the file's type; the last is the
        // system's text for a file that does not exist.
        for (const auto& [name, reason] : std::vector<std::pair<std::string, std::string>>{
                 {"dir.po", "it is a directory"}, {"fifo.po", "it is a FIFO"}, {"missing.po", "No such file or directory"}}) {
            std::vector<std::string> args{"build", "page.html", name, "h"};
            // Position 1 is just after the command word: build --use-fuzzy page.html dir.po h.
            if (use_fuzzy) args.insert(args.begin() + 1, "--use-fuzzy");
            RunResult r = run_po(dir, args);
            EXPECT_EQ(r.status, 1) << name;
            EXPECT_EQ(r.err, "detag-po: cannot read " + name + ": " + reason + "\n");
            EXPECT_EQ(r.out, "");
            // Checked after each name and not once at the end, so a stray file is blamed on the
            // run that made it.
            EXPECT_EQ(list_files(dir.path()), before);
        }
    }
}

// The good document comes first, so entries from it are at hand when the second one fails; no
// template may be made from them alone.
TEST(Extract, DocumentNotUtf8NothingWritten)
{
    ScratchDir dir;
    dir.write("a.html", "<p>ok</p>\n");
    dir.write("b.html", "<p>caf\xE9</p>\n");
    // With no -o the template would take its name from a document and stand beside it, where the
    // count of files below would show it.
    RunResult r = run_po(dir, {"extract", "a.html", "b.html", "h"});
    EXPECT_EQ(r.status, 1);
    // The offset counts bytes from 0: "<p>caf" is six bytes, so the bad byte stands at 6.
    EXPECT_EQ(r.err, "detag-po: b.html is not UTF-8: line 1 holds the byte 0xE9 (offset 6); name its charset with --charset NAME "
                     "(as iconv names it; IPF documents are usually in code page 850: --charset CP850)\n");
    // The two documents themselves.
    EXPECT_EQ(list_files(dir.path()).size(), 2u);
}

// The first byte that is not UTF-8, wherever it stands among runs of ASCII (read eight bytes
// at a time) and characters of several bytes: its line, its value and its offset.
TEST(Extract, DocumentNotUtf8AtItsFirstBadByte)
{
    // A document and the part of the message that depends on it; the rest of the message is the
    // same for each case.
    struct Case {
        std::string bytes;
        std::string place; // as the message gives it
    };
    // The offsets below are worked out from these lengths: ascii is 1000 bytes and line is 22 with
    // its line end. Changing either string means changing the expected places.
    const std::string ascii(1000, 'a'), line = "<p>a line of text</p>\n";
    // In the second case two lines make 44 bytes, "<p>caf" 6, é 2 and " and more words" 15, so the
    // FF stands at 67. For a character cut short, the place is its first byte and not the byte
    // that breaks it: in the fifth case 22 + 3 + 3 for the whole € gives 28, the second E2,
    // although the C3 two bytes later is what cuts it off.
    const std::vector<Case> cases{
        {"<p>" + ascii + "\xE9</p>\n", "line 1 holds the byte 0xE9 (offset 1003)"},
        {line + line + "<p>caf\xC3\xA9 and more words\xFF</p>\n", "line 3 holds the byte 0xFF (offset 67)"},
        // A character cut off by ASCII, and by the end of the file.
        {line + "<p>\xE2\x82" + ascii + "</p>\n", "line 2 holds the byte 0xE2 (offset 25)"},
        {line + ascii + "\xE2\x82", "line 2 holds the byte 0xE2 (offset 1022)"},
        // A character whose bytes go on into another's.
        {line + "<p>\xE2\x82\xAC\xE2\x82\xC3\xA9</p>\n", "line 2 holds the byte 0xE2 (offset 28)"},
        {"\x80" + ascii, "line 1 holds the byte 0x80 (offset 0)"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure, since the assertions in the loop are the same for each.
        SCOPED_TRACE(c.place);
        ScratchDir dir;
        dir.write("page.html", c.bytes);
        RunResult r = run_po(dir, {"extract", "page.html", "h"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "detag-po: page.html is not UTF-8: " + c.place + "; name its charset with --charset NAME "
                         "(as iconv names it; IPF documents are usually in code page 850: --charset CP850)\n");
        // Only page.html itself, so no page.pot was begun.
        EXPECT_EQ(list_files(dir.path()).size(), 1u);
    }
}

// Without -o the template's name is the document's with .pot for its ending, so a document already
// called a.pot would be its own output.
TEST(Extract, TemplateWouldReplaceTheDocument)
{
    ScratchDir dir;
    dir.write("a.pot", "<p>ok</p>\n");
    RunResult r = run_po(dir, {"extract", "a.pot", "h"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "detag-po: a.pot would replace a.pot, which this run reads\n");
    // The refusal has to come before the output is opened for writing, or the document would
    // already be empty.
    EXPECT_EQ(dir.read("a.pot"), "<p>ok</p>\n");
}

// A command line that is wrong in itself, whatever the files hold.
struct Usage {
    // Everything after the program's name, markup included; the test adds nothing to it.
    std::vector<std::string> args;
    // Without the "detag-po: " in front and the line about --help behind, which the test puts
    // round each message.
    std::string message;
};

void PrintTo(const Usage& u, std::ostream* os) { *os << u.message; }

// Takes a Usage as its parameter and keeps no state of its own.
class UsageErrors : public ::testing::TestWithParam<Usage> {};

// Status 2 sets these apart from the failures above, which exit with 1.
TEST_P(UsageErrors, ExitTwo)
{
    ScratchDir dir;
    // page.html exists but de.po does not, though several cases name it. They must still give the
    // usage message, which shows that the command line is judged before a translation is read.
    dir.write("page.html", page);
    RunResult r = run_po(dir, GetParam().args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "detag-po: " + GetParam().message + "\nTry 'detag-po --help' for more information.\n");
    EXPECT_EQ(list_files(dir.path()).size(), 1u);
}

// Some cases turn on how an argument is read: in "extract h" the h is taken as the markup, which
// leaves no document; "c {" lacks its second character; a last -o has nothing after it; "--skip="
// gives an empty name. The messages hold blanks and signs that a test name cannot, so the tests
// are named by index, and a case put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    BadCommandLines, UsageErrors,
    ::testing::Values(Usage{{}, "a command is needed: extract, build or update"},
                      Usage{{"translate", "page.html", "h"}, "the command is extract, build or update, not 'translate'"},
                      Usage{{"extract", "page.html"}, "the markup letter (i, h or c ON OFF) is needed last"},
                      Usage{{"extract", "h"}, "extract needs at least one DOCUMENT"},
                      Usage{{"extract", "page.html", "c", "{"}, "c needs the characters ON and OFF, one character each"},
                      Usage{{"extract", "--keep", "50", "page.html", "h"}, "--use-fuzzy, --keep and --keep-lang are options of build"},
                      Usage{{"build", "page.html", "h"}, "build needs one DOCUMENT and one TRANSLATION.po before the markup"},
                      Usage{{"build", "--keep", "101", "page.html", "de.po", "h"}, "--keep takes a percentage from 0 to 100, not '101'"},
                      Usage{{"build", "-o", "-", "page.html", "de.po", "h"}, "build writes a file: give its name with -o"},
                      Usage{{"build", "page.html", "de.po", "h", "-o"}, "option '-o' needs an argument"},
                      Usage{{"update", "page.html", "h"}, "update needs one DOCUMENT and one TRANSLATION.po before the markup"},
                      Usage{{"update", "--use-fuzzy", "page.html", "de.po"},
                            "update writes the PO file it is given: -o, --use-fuzzy, --keep and --keep-lang are options of build"},
                      Usage{{"--frobnicate"}, "unknown option '--frobnicate'"},
                      // update writes no page: a page's language is for build to keep.
                      Usage{{"update", "--keep-lang", "page.html", "de.po"},
                            "update writes the PO file it is given: -o, --use-fuzzy, --keep and --keep-lang are options of build"},
                      Usage{{"extract", "--keep-lang", "page.html", "h"}, "--use-fuzzy, --keep and --keep-lang are options of build"},
                      // The elements that --skip names.
                      Usage{{"extract", "--skip", "pre code", "page.html", "h"},
                            "--skip takes the name of an element (a letter, then letters, digits and '-'), not 'pre code'"},
                      Usage{{"extract", "--skip=", "page.html", "h"},
                            "--skip takes the name of an element (a letter, then letters, digits and '-'), not ''"},
                      Usage{{"extract", "--skip", "b", "page.html", "c", "{", "}"},
                            "--skip names elements of HTML or IPF: custom markup's pieces name none"},
                      Usage{{"extract", "--skip", "xmp", "--skip", "p", "page.html", "i"},
                            "--skip p: IPF leaves out only elements that have an end tag (xmp, cgraphic, lines, hp1 to hp9, "
                            "link, fn, ...), and :p. has none"}),
    [](const ::testing::TestParamInfo<Usage>& p) { return "case" + std::to_string(p.index); });

// Both options work without a command, a document or a markup letter, and write to standard output
// with status 0.
TEST(Options, HelpAndVersion)
{
    ScratchDir dir;
    RunResult help = run_po(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 can match only at the very start, so the result is 0 when the help
    // begins with this line; the rest of the text is left free to change.
    EXPECT_EQ(help.out.rfind("Usage: detag-po extract [-o TEMPLATE] [--charset NAME] [--skip NAME]...\n", 0), 0u);
    RunResult version = run_po(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    // DETAG_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time; the test follows the version the build defines.
    EXPECT_EQ(version.out, "detag-po (detag) " DETAG_VERSION "\n");
}

} // namespace
