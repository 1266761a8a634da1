// The engine's HTML tokenizer beyond what the html5lib tests ask: byte ranges that tile the
// document, the states that start tags switch as a browser does, foreign content, the
// decoding of references (the windows-1252 range among them) and the verbatim check.
#include "detag/html_tokens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace detag::html;

// Collects tokens until next() returns false. One Token is reused for the whole loop, so push_back
// stores a copy. A token marks its bytes as ranges, so whoever reads them must pass the same
// document again to in().
std::vector<Token> tokenize(std::string_view document, TokenizerOptions options = {})
{
    Tokenizer tokenizer(document, options);
    std::vector<Token> tokens;
    for (Token t; tokenizer.next(t);) tokens.push_back(t);
    return tokens;
}

// Each token as KIND(bytes) with its data where it has some: text{data}, comment{data}.
std::string describe(std::string_view document, const Token& t)
{
    // Indexed by the numeric value of the kind, so the names must stand in the order of the
    // TokenKind enumerators, and a kind added there needs its name here or the lookup runs past
    // the array.
    static const char* kinds[] = {"doctype", "start", "end", "comment", "text", "ignored"};
    std::string s = kinds[static_cast<int>(t.kind)];
    s += "(" + std::string(t.bytes.in(document)) + ")";
    // A comment shows its data even when empty, as in comment(<!-->){}. A text shows it where the
    // two ranges differ, as for a CDATA section: text(<![CDATA[x]]>){x}.
    if (t.kind == TokenKind::comment || (t.kind == TokenKind::text && t.data != t.bytes)) {
        s += "{" + std::string(t.data.in(document)) + "}";
    }
    return s;
}

std::vector<std::string> described(std::string_view document, TokenizerOptions options = {})
{
    std::vector<std::string> out;
    for (const Token& t : tokenize(document, options)) out.push_back(describe(document, t));
    return out;
}

// Checks that the tokens cover the document with no gap, overlap or empty token. For "a <b" the
// text takes bytes 0 to 2 and the ignored tag 2 to 4, which is the size. A failed ASSERT leaves
// this helper, but the test that called it goes on.
void expect_tiling(std::string_view document, TokenizerOptions options = {})
{
    std::size_t at = 0;
    for (const Token& t : tokenize(document, options)) {
        ASSERT_EQ(t.bytes.begin, at) << describe(document, t);
        ASSERT_GT(t.bytes.end, t.bytes.begin);
        ASSERT_LE(t.bytes.end, document.size());
        at = t.bytes.end;
    }
    // The loop alone would accept a tokenizer that stops early; this catches bytes dropped at the
    // end, such as an unfinished tag.
    EXPECT_EQ(at, document.size());
}

// A document and the strings that describe() must give for its tokens, in order.
struct RangeCase {
    std::string document;
    std::vector<std::string> tokens;
};

TEST(Tokenizer, TokensAndTheirBytes)
{
    // Edges of markup. In <!--x---> the last two dashes close the comment, so its data is "x-". A
    // comment cut off by the end of input loses its trailing dashes from the data but not from the
    // bytes. A '<' followed by a space or by the end stays text, while a tag that the end cuts off
    // becomes an ignored token.
    const RangeCase cases[] = {
        {"a<!-->b", {"text(a)", "comment(<!-->){}", "text(b)"}},
        {"<!--->b", {"comment(<!--->){}", "text(b)"}},
        {"<!-- a > b -->c", {"comment(<!-- a > b -->){ a > b }", "text(c)"}},
        {"<!--x--!>y", {"comment(<!--x--!>){x}", "text(y)"}},
        {"<!--x---><!--<!-- y -->", {"comment(<!--x--->){x-}", "comment(<!--<!-- y -->){<!-- y }"}},
        {"<!-- can't -->see", {"comment(<!-- can't -->){ can't }", "text(see)"}},
        {"<!--open--", {"comment(<!--open--){open}"}},
        {"<!x>", {"comment(<!x>){x}"}},
        {"<?php x ?>", {"comment(<?php x ?>){?php x ?}"}},
        {"</ x>", {"comment(</ x>){ x}"}},
        {"<![CDATA[x]]>", {"comment(<![CDATA[x]]>){[CDATA[x]]}"}},
        {"a</>b", {"text(a)", "ignored(</>)", "text(b)"}},
        {"a <b", {"text(a )", "ignored(<b)"}},
        {"a < b <", {"text(a < b <)"}},
        {"x</", {"text(x</)"}},
        {"<a href='x' title=\"User's Guide\">the guide</a>",
         {"start(<a href='x' title=\"User's Guide\">)", "text(the guide)", "end(</a>)"}},
        {"<!DOCTYPE html PUBLIC \"-//W3C//DTD\" 'x.dtd'>\r\n", {"doctype(<!DOCTYPE html PUBLIC \"-//W3C//DTD\" 'x.dtd'>)", "text(\r\n)"}},
    };
    for (const RangeCase& c : cases) {
        EXPECT_EQ(described(c.document), c.tokens) << c.document;
        expect_tiling(c.document);
    }
}

TEST(Tokenizer, AttributesKeepTheirRangesAndQuotes)
{
    // One attribute of each form: unquoted, single-quoted around a double quote, double-quoted
    // around an apostrophe, without a value, empty with a space after the equals sign, and a
    // repeat of SRC in another letter case.
    const std::string d = "<IMG SRC=a.png alt='It\"s' title=\"User's\" hidden data-x= \"\" src=b>";
    const std::vector<Token> tokens = tokenize(d);
    ASSERT_EQ(tokens.size(), 1u);
    const Token& img = tokens[0];
    EXPECT_EQ(img.name, "img");
    EXPECT_EQ(img.name_bytes.in(d), "IMG");
    struct Expected {
        std::string name, raw_name, value;
        // 0 stands both for an unquoted value and for no value at all; has_value tells src=a.png
        // from hidden.
        char quote;
        bool has_value, duplicate;
    };
    const std::vector<Expected> expected = {
        {"src", "SRC", "a.png", 0, true, false},      {"alt", "alt", "It\"s", '\'', true, false},
        {"title", "title", "User's", '"', true, false}, {"hidden", "hidden", "", 0, false, false},
        {"data-x", "data-x", "", '"', true, false},     {"src", "src", "b", 0, true, true},
    };
    // Must stop the test on a mismatch, since the loop below indexes both lists by the same i.
    ASSERT_EQ(img.attributes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Attribute& a = img.attributes[i];
        EXPECT_EQ(a.lower_name, expected[i].name) << i;
        EXPECT_EQ(a.name.in(d), expected[i].raw_name) << i;
        EXPECT_EQ(a.value.in(d), expected[i].value) << i;
        EXPECT_EQ(a.quote, expected[i].quote) << i;
        EXPECT_EQ(a.has_value, expected[i].has_value) << i;
        EXPECT_EQ(a.duplicate, expected[i].duplicate) << i;
    }
    ASSERT_NE(img.attribute("src"), nullptr);
    EXPECT_EQ(img.attribute("src")->value.in(d), "a.png"); // the first one, as a browser keeps

    // A tag with many attributes: n0 to n39 take indexes 0 to 39, N3 is index 40 and repeats n3 in
    // another letter case, and n40 is index 41 and new. That makes 42, the repeat included,
    // because duplicates are flagged and not dropped.
    std::string many = "<a";
    for (int i = 0; i < 40; ++i) many += " n" + std::to_string(i);
    many += " N3 n40>";
    const std::vector<Attribute> attributes = tokenize(many).at(0).attributes;
    ASSERT_EQ(attributes.size(), 42u);
    EXPECT_TRUE(attributes[40].duplicate);
    EXPECT_FALSE(attributes[41].duplicate);
    // Exactly one flag in the whole list, so names that share a beginning, such as n3 and n30, are
    // not taken for repeats.
    EXPECT_EQ(std::count_if(attributes.begin(), attributes.end(), [](const Attribute& a) { return a.duplicate; }), 1);
}

TEST(Tokenizer, StartTagsSwitchStatesAsABrowserDoes)
{
    // In a script, <!-- followed by an inner <script> makes the first </script> part of the text;
    // without the inner tag the first </script> ends the element. An end tag must match the whole
    // name, so </textareax> stays text inside a textarea. Within svg or math, style and title do
    // not switch, so the tags in them are read as tags; <svg/> closes itself, so the title after
    // it switches as usual.
    const RangeCase cases[] = {
        {"<script>if (a<b) x='</p>'</SCRIPT >t",
         {"start(<script>)", "text(if (a<b) x='</p>')", "end(</SCRIPT >)", "text(t)"}},
        {"<script><!--<script>x</script>y--></script>",
         {"start(<script>)", "text(<!--<script>x</script>y-->)", "end(</script>)"}},
        {"<script><!--x</script>y", {"start(<script>)", "text(<!--x)", "end(</script>)", "text(y)"}},
        {"<Style>p{}</style>", {"start(<Style>)", "text(p{})", "end(</style>)"}},
        // Names in any letter case switch alike.
        {"<ScRiPt><b></SCRIPT><TEXTarea><b></textarea><XMP><b></xmp><NoScript><b></noscript>",
         {"start(<ScRiPt>)", "text(<b>)", "end(</SCRIPT>)", "start(<TEXTarea>)", "text(<b>)", "end(</textarea>)",
          "start(<XMP>)", "text(<b>)", "end(</xmp>)", "start(<NoScript>)", "text(<b>)", "end(</noscript>)"}},
        {"<SVG><![CDATA[<b>]]></svg><MathML><![CDATA[x]]>",
         {"start(<SVG>)", "text(<![CDATA[<b>]]>){<b>}", "end(</svg>)", "start(<MathML>)",
          "comment(<![CDATA[x]]>){[CDATA[x]]}"}},
        {"<title>A &amp; <b>B</b></title>", {"start(<title>)", "text(A &amp; <b>B</b>)", "end(</title>)"}},
        {"<textarea>x</textareax></textarea>", {"start(<textarea>)", "text(x</textareax>)", "end(</textarea>)"}},
        {"<xmp><a></xmp><iframe><a></iframe><noembed><a></noembed><noframes><a></noframes>",
         {"start(<xmp>)", "text(<a>)", "end(</xmp>)", "start(<iframe>)", "text(<a>)", "end(</iframe>)",
          "start(<noembed>)", "text(<a>)", "end(</noembed>)", "start(<noframes>)", "text(<a>)", "end(</noframes>)"}},
        {"<noscript><p>x</noscript>", {"start(<noscript>)", "text(<p>x)", "end(</noscript>)"}},
        {"<plaintext></plaintext><a>", {"start(<plaintext>)", "text(</plaintext><a>)"}},
        {"<script>x</script", {"start(<script>)", "text(x</script)"}},
        {"<title>x</title a=\"", {"start(<title>)", "text(x)", "ignored(</title a=\")"}},
        {"<svg><style><a/></style><![CDATA[<b>]]></svg><![CDATA[x]]>",
         {"start(<svg>)", "start(<style>)", "start(<a/>)", "end(</style>)", "text(<![CDATA[<b>]]>){<b>}", "end(</svg>)",
          "comment(<![CDATA[x]]>){[CDATA[x]]}"}},
        {"<math><p><![CDATA[x]]>", {"start(<math>)", "start(<p>)", "comment(<![CDATA[x]]>){[CDATA[x]]}"}},
        {"<svg/><title>x<b></title>", {"start(<svg/>)", "start(<title>)", "text(x<b>)", "end(</title>)"}},
        // Inside integration points start tags switch again; CDATA sections open where the
        // current element is not an HTML one.
        {"<svg><foreignObject><textarea><b></textarea></foreignObject><![CDATA[x]]>",
         {"start(<svg>)", "start(<foreignObject>)", "start(<textarea>)", "text(<b>)", "end(</textarea>)",
          "end(</foreignObject>)", "text(<![CDATA[x]]>){x}"}},
        {"<svg><desc><div><![CDATA[x]]></div><![CDATA[y]]></desc>",
         {"start(<svg>)", "start(<desc>)", "start(<div>)", "comment(<![CDATA[x]]>){[CDATA[x]]}", "end(</div>)",
          "text(<![CDATA[y]]>){y}", "end(</desc>)"}},
        {"<math><mi><style>a<b></style></mi><mglyph><style>c<d></style>",
         {"start(<math>)", "start(<mi>)", "start(<style>)", "text(a<b>)", "end(</style>)", "end(</mi>)",
          "start(<mglyph>)", "start(<style>)", "text(c)", "start(<d>)", "end(</style>)"}},
        {"<math><annotation-xml encoding=\"Text/HTML\"><title>x<b></title>",
         {"start(<math>)", "start(<annotation-xml encoding=\"Text/HTML\">)", "start(<title>)", "text(x<b>)", "end(</title>)"}},
        {"<math><annotation-xml><title>x<b></title>",
         {"start(<math>)", "start(<annotation-xml>)", "start(<title>)", "text(x)", "start(<b>)", "end(</title>)"}},
        // A font with one of these attributes breaks out of foreign content; one without does not.
        {"<svg><font Size=3><title>x<b></title>",
         {"start(<svg>)", "start(<font Size=3>)", "start(<title>)", "text(x<b>)", "end(</title>)"}},
        {"<svg><font id=3><title>x<b></title>",
         {"start(<svg>)", "start(<font id=3>)", "start(<title>)", "text(x)", "start(<b>)", "end(</title>)"}},
        {"<svg><a href=x/><title>x<b></title>",
         {"start(<svg>)", "start(<a href=x/>)", "start(<title>)", "text(x)", "start(<b>)", "end(</title>)"}},
    };
    // Without attributes the tokens are the same, with the same names and states.
    TokenizerOptions without_attributes;
    without_attributes.attributes = false;
    for (const RangeCase& c : cases) {
        EXPECT_EQ(described(c.document), c.tokens) << c.document;
        expect_tiling(c.document);
        // The same expected strings serve both runs: leaving out attributes must not move a token
        // boundary or change a state.
        EXPECT_EQ(described(c.document, without_attributes), c.tokens) << c.document;
        const std::vector<Token> full = tokenize(c.document), bounds = tokenize(c.document, without_attributes);
        ASSERT_EQ(full.size(), bounds.size()) << c.document;
        for (std::size_t i = 0; i < full.size(); ++i) {
            EXPECT_EQ(full[i].name, bounds[i].name) << c.document;
            // Attributes still have to be scanned when they are not reported: in <a href=x/> the
            // slash belongs to the unquoted value and does not close the tag.
            EXPECT_EQ(full[i].self_closing, bounds[i].self_closing) << c.document;
            EXPECT_EQ(full[i].text_state, bounds[i].text_state) << c.document;
            // The attributes of these two names decide how later tags are read: size on a font
            // leaves foreign content, and an encoding of text/html lets annotation-xml hold HTML.
            // They are therefore reported even with attributes switched off, while other tags
            // report none.
            const bool steers = full[i].name == "font" || full[i].name == "annotation-xml";
            EXPECT_EQ(bounds[i].attributes.size(), steers ? full[i].attributes.size() : 0u) << c.document;
        }
    }
    TokenizerOptions no_scripting;
    // With scripting off, the content of noscript is read as markup, so <p> becomes a start tag
    // instead of part of a text.
    no_scripting.scripting = false;
    EXPECT_EQ(described("<noscript><p>x</noscript>", no_scripting),
              (std::vector<std::string>{"start(<noscript>)", "start(<p>)", "text(x)", "end(</noscript>)"}));
    TokenizerOptions no_switching;
    // With switching off, a start tag leaves the state as it was, so <a> inside style comes out as
    // a tag.
    no_switching.switch_states = false;
    EXPECT_EQ(described("<style><a></style>", no_switching),
              (std::vector<std::string>{"start(<style>)", "start(<a>)", "end(</style>)"}));
}

// A reader with a tree builder of its own sets the states itself.
TEST(Tokenizer, StatesSetByTheReader)
{
    // </x> is there to be passed over as text, and </Y> to end it. The CDATA section comes last,
    // after the state has gone back to data.
    const std::string d = "<x><a></x></Y><![CDATA[<b>]]>";
    TokenizerOptions options;
    options.switch_states = false;
    Tokenizer tokenizer(d, options);
    Token t;
    ASSERT_TRUE(tokenizer.next(t));
    EXPECT_EQ(t.name, "x");
    tokenizer.set_state(TextState::rawtext, "Y"); // ended by </y>, not by the last start tag
    // Without this the section would come out as a comment, as it does in HTML content in the
    // cases above.
    tokenizer.set_cdata_sections(true);
    std::vector<std::string> rest;
    while (tokenizer.next(t)) rest.push_back(describe(d, t));
    EXPECT_EQ(rest, (std::vector<std::string>{"text(<a></x>)", "end(</Y>)", "text(<![CDATA[<b>]]>){<b>}"}));
    // The end tag </Y> has put the state back to data without a call from the reader.
    EXPECT_EQ(tokenizer.state(), TextState::data);
    EXPECT_EQ(tokenizer.position(), d.size());
}

TEST(Tokenizer, TextStatesTellHowTextDecodes)
{
    using namespace std::string_literals;
    // The s suffix keeps the whole literal; a string built from a plain char pointer would end at
    // the first NUL.
    const std::string document = "a&lt;\r\n\0<title>&gt;\0</title><script>&amp;\r\0</script>"s;
    std::vector<std::string> texts;
    for (const Token& t : tokenize(document)) {
        if (t.kind == TokenKind::text) texts.push_back(decoded_text(document, t));
    }
    // The title decodes references and the script does not, but both turn NUL into U+FFFD, while
    // ordinary text keeps it. Line ends become \n in ordinary text and in the script alike. The
    // explicit length 4 keeps the NUL in the expected string.
    EXPECT_EQ(texts, (std::vector<std::string>{std::string("a<\n\0", 4), ">\uFFFD", "&amp;\n\uFFFD"}));
}

TEST(CharacterReferences, DecodeAsTheStandardSays)
{
    // raw is decoded twice: text is the result as document text, value the result as an attribute
    // value.
    struct Case {
        std::string raw, text, value;
    };
    // A name without its semicolon decodes by its longest known beginning in text, so &notit;
    // gives the not sign and "it;". In a value it stays as written when a letter, a digit or '='
    // follows. Numeric references decode without a semicolon in both. Zero, surrogates and numbers
    // above 0x10FFFF give U+FFFD, however many digits they have. A written \r\n becomes \n, but
    // the \r from &#x0D; stays.
    const Case cases[] = {
        {"&notit;", "\u00ACit;", "&notit;"},
        {"&notin;", "\u2209", "\u2209"},
        {"&noti", "\u00ACi", "&noti"},
        {"&not=", "\u00AC=", "&not="},
        {"&not;=", "\u00AC=", "\u00AC="},
        {"&amp", "&", "&"},
        {"&ampx;", "&x;", "&ampx;"},
        {"&nosuch; & &#; &#x; &#xg", "&nosuch; & &#; &#x; &#xg", "&nosuch; & &#; &#x; &#xg"},
        {"&NotNestedGreaterGreater;", "\u2AA2\u0338", "\u2AA2\u0338"},
        {"&#65&#x42;&#X43;&#0068;", "ABCD", "ABCD"},
        {"&#0;&#xD800;&#xDFFF;&#x110000;&#99999999999999;", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
         "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"&#xFFFE;&#x1FFFF;&#x0D;&#x7F;", "\uFFFE\U0001FFFF\r\x7F", "\uFFFE\U0001FFFF\r\x7F"},
        {"a\r\nb\rc\n", "a\nb\nc\n", "a\nb\nc\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_text(c.raw, TextState::data), c.text) << c.raw;
        EXPECT_EQ(decode_value(c.raw), c.value) << c.raw;
    }
    // 0x80-0x9F as windows-1252 reads those bytes; the five it leaves undefined stand for
    // themselves.
    const char32_t windows_1252[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
    };
    // For i = 0 the reference is &#128;, which must give 0x20AC and a length of 6, counting the
    // ampersand and the semicolon.
    for (int i = 0; i < 32; ++i) {
        const std::string raw = "&#" + std::to_string(0x80 + i) + ";";
        const CharacterReference ref = read_reference(raw, 0, false);
        EXPECT_EQ(ref.length, raw.size()) << raw;
        EXPECT_EQ(ref.first, windows_1252[i]) << raw;
    }
}

TEST(CharacterReferences, VerbatimWhereNothingDecodes)
{
    // An ampersand alone is no reason to decode: a bare one, an unknown name and a &#; without
    // digits all stay as they are.
    EXPECT_TRUE(text_is_verbatim("A & B, &nosuch; x&#;", TextState::data));
    EXPECT_FALSE(text_is_verbatim("A &amp B", TextState::data));
    EXPECT_FALSE(text_is_verbatim("line\r\n", TextState::data));
    // The same NUL is kept in data and replaced in rcdata, so the answer depends on the state. The
    // length 3 is needed to get the NUL into the string.
    EXPECT_TRUE(text_is_verbatim(std::string("a\0b", 3), TextState::data));
    EXPECT_FALSE(text_is_verbatim(std::string("a\0b", 3), TextState::rcdata));
    EXPECT_TRUE(text_is_verbatim("&amp;", TextState::script_data));
    // &copy without a semicolon before '=' is left alone in a value, so such a query string needs
    // no decoding; with the semicolon it does.
    EXPECT_TRUE(value_is_verbatim("a.cgi?x=1&copy=2"));
    EXPECT_FALSE(value_is_verbatim("a.cgi?x=1&copy;=2"));
}

// Long documents: text runs far longer than any vector block, tags and references at every
// offset, read back token by token.
TEST(Tokenizer, LongDocumentsTileAndKeepEveryToken)
{
    std::string document;
    std::size_t expected_tokens = 0;
    for (int i = 0; i < 20000; ++i) {
        document += "<p class=\"c" + std::to_string(i) + "\">";
        // Runs of 0 to 96 letters here, and of 0 to 12 dashes in the comment, shift the markup
        // that follows to ever different offsets.
        document += std::string(static_cast<std::size_t>(i % 97), 'x') + " a < b &amp; c\r\n";
        document += "</p><!-- " + std::string(static_cast<std::size_t>(i % 13), '-') + " -->";
        // Start tag, text, end tag and comment: the '<' before a space does not split the text,
        // and the dashes inside the comment do not close it, since a space follows them.
        expected_tokens += 4;
    }
    // Four more tokens, 80004 in all. The long run of t is a token of its own because a comment
    // comes before it, and the million '<' in the script must stay one text up to the end tag.
    document += std::string(1 << 20, 't') + "<script>" + std::string(1 << 20, '<') + "</script>";
    expected_tokens += 4;
    expect_tiling(document);
    const std::vector<Token> tokens = tokenize(document);
    EXPECT_EQ(tokens.size(), expected_tokens);
    // tokens[1] is the text of round 0, which has no x in front.
    EXPECT_EQ(decoded_text(document, tokens[1]), " a < b & c\n");
    EXPECT_EQ(tokens.back().kind, TokenKind::end_tag);
}

} // namespace

// A reader that wants to be further on passes tokens over: at every limit, the token it is
// given and every token after it are those that next() gives, in every state.
TEST(Tokenizer, NextAfterGivesWhatNextGivesPastTheLimit)
{
    const std::string document =
        "<!DOCTYPE html><p title='a>b' id=x>text runs longer than sixteen bytes < here &amp; on"
        "<!-- a comment -- > --><a href=\"x\">a</a><? bogus ><title>a <b> &lt;</title>"
        "<textarea></b></TEXTAREA ><style>p > a { }</style><script>a < b; '<!--' <script> x"
        "</script> y --> </script><svg><![CDATA[<p> ]]><desc><b>z</b></desc></svg></>"
        "<math><mi>x</mi></math>tail <x><TiTlE><b></title><SVG><![CDATA[<p>]]></svg><Span class=\"a>b\" x>"
        "<plaintext></plaintext>< p";
    for (const bool attributes : {true, false}) {
        TokenizerOptions options;
        options.attributes = attributes;
        const std::vector<Token> all = tokenize(document, options);
        for (const TextState state : {TextState::data, TextState::rcdata, TextState::rawtext, TextState::script_data,
                                      TextState::plaintext, TextState::cdata}) {
            // Guards the test itself: if an edit of the document loses the text of one state, this
            // fails, where the loop below would just stop covering it.
            ASSERT_TRUE(std::any_of(all.begin(), all.end(), [&](const Token& a) {
                return a.kind == TokenKind::text && a.text_state == state;
            })) << static_cast<int>(state);
        }
        // The size itself is included: no token ends beyond it, so next_after must return false
        // there.
        for (std::size_t limit = 0; limit <= document.size(); ++limit) {
            // A fresh tokenizer for each limit, so that each skip starts at the beginning of the
            // document and passes over the state changes on its way.
            Tokenizer tokenizer(document, options);
            Token t;
            // The first token that ends beyond the limit, even if it begins before it. The doctype
            // takes bytes 0 to 15, so limits 0 to 14 give the doctype and 15 gives the <p> tag.
            const auto first = std::find_if(all.begin(), all.end(), [&](const Token& a) { return a.bytes.end > limit; });
            ASSERT_EQ(tokenizer.next_after(limit, t), first != all.end()) << limit;
            for (auto expected = first; expected != all.end(); ++expected) {
                ASSERT_EQ(describe(document, t), describe(document, *expected)) << limit;
                // Shows that the start tags passed over still had their effect: a limit inside the
                // script's text must give that text in the script state.
                ASSERT_EQ(t.text_state, expected->text_state) << limit;
                ASSERT_EQ(t.name, expected->name) << limit;
                ASSERT_EQ(t.attributes.size(), expected->attributes.size()) << limit;
                // Reads the token for the next round, and must return false exactly when the
                // expected list ends.
                ASSERT_EQ(tokenizer.next(t), expected + 1 != all.end()) << limit;
            }
        }
    }
}
