// A table of changes between two versions of a translated document, each run on IPF and
// HTML with LF and with CR LF line ends: the translator's pair of the old version is made
// with detag and edited, detag-merge carries it to the new version, and `detag NEW u` must
// give the expected translated new version. Its report, the merged pair (the pair of the
// expected version, byte for byte) and every file left are checked.
#include "merge_support.h"

using namespace testing_support;

namespace {

struct Dialect {
    std::string name, extension, letter;
    std::string document;           // the old version
    std::vector<Edit> translation;  // the translator's edits of the text file, in order
    std::vector<Edit> code_edits;   // and of the code file
};

// Both dialects hold the same text, line for line, and the same sentence twice. A link
// spans a line end, so that with CR LF line ends one piece holds a CR.
const std::vector<Edit> text_translation = {
    {"Printer Guide", "Druckerhandbuch"},
    {"Setting up", "Einrichten"},
    {"Connect the printer to the computer.", "Den Drucker an den Computer anschliessen."},
    {"Close the cover.", "Die Abdeckung schliessen."},
    {"Switch the printer on and wait.", "Den Drucker einschalten und warten."},
    {"See ", "Siehe "},
    {"Paper", "Papier"},
    {" for the paper.", " zum Papier."},
    {"Paper", "Papier"},
    {"Load the paper with care.", "Das Papier vorsichtig einlegen."},
    {"Close the cover.", "Die Abdeckung wieder schliessen."},
    {"The printer is ready.", "Der Drucker ist bereit."},
};

const Dialect ipf{"ipf", "ipf", "i",
                  ":userdoc.\n"
                  ":title.Printer Guide\n"
                  ":h1 res=001.Setting up\n"
                  ":p.Connect the printer to the computer.\n"
                  ":p.Close the cover.\n"
                  ":p.Switch the printer on and wait.\n"
                  ":p.See :link reftype=hd\n"
                  "refid=002.Paper:elink. for the paper.\n"
                  ":artwork name='printer.bmp'.\n"
                  ":h1 res=002.Paper\n"
                  ":p.Load the paper with care.\n"
                  ":p.Close the cover.\n"
                  ":p.The printer is ready.\n"
                  ":euserdoc.\n",
                  text_translation,
                  {{"printer.bmp", "drucker.bmp"}}};

const Dialect html{"html", "htm", "h",
                   "<html>\n"
                   "<head><title>Printer Guide</title></head>\n"
                   "<body>\n"
                   "<h1>Setting up</h1>\n"
                   "<p>Connect the printer to the computer.</p>\n"
                   "<p>Close the cover.</p>\n"
                   "<p>Switch the printer on and wait.</p>\n"
                   "<p>See <a\n"
                   "href=\"paper.html\">Paper</a> for the paper.</p>\n"
                   "<img src=\"printer.png\" alt=\"The printer\">\n"
                   "<h1>Paper</h1>\n"
                   "<p>Load the paper with care.</p>\n"
                   "<p>Close the cover.</p>\n"
                   "<p>The printer is ready.</p>\n"
                   "</body>\n"
                   "</html>\n",
                   text_translation,
                   {{"alt=\"The printer\"", "alt=\"Der Drucker\""}}};

struct Runs {
    int carried, check, moved, added, changed, removed;
};
struct Pieces {
    int carried, moved, added, changed, removed;
};

std::string summary(Runs r, int to_translate, Pieces p)
{
    auto n = [](int count, const char* kind) { return std::to_string(count) + " " + kind; };
    return "runs:   " + n(r.carried, "carried, ") + n(r.check, "check, ") + n(r.moved, "moved, ") + n(r.added, "new, ") +
           n(r.changed, "changed, ") + n(r.removed, "removed") + " (" + std::to_string(to_translate) +
           " to translate)\n" + "pieces: " + n(p.carried, "carried, ") + n(p.moved, "moved, ") + n(p.added, "new, ") +
           n(p.changed, "changed, ") + n(p.removed, "removed") + "\n";
}

struct VersionChange {
    std::string name;
    const Dialect* dialect;
    std::vector<Edit> new_version;  // edits of the old version that make the new one
    std::vector<Edit> expected;     // edits of the old translation that give the expected result
    std::string report;             // standard output
    // Failing cases: the document the pair was made from (edits of the old version), and
    // the error.
    std::vector<Edit> pair_made_from = {};
    std::string error = {};
};

const std::string use_cable = "Use the cable that came with it.";
const std::string green = "Switch the printer on and wait until the light is green.";
const std::string lock = "Close the cover, then lock it.";
const std::string plug = "Plug the printer in.";
const std::string laptop = "Connect the printer to the laptop.";
// A sentence of 155 bytes without a blank, as Japanese is written: the listing cuts it at
// 120 bytes, which falls inside a character, and must end before that character.
const std::string japanese = "A4の用紙をトレイに入れてから、プリンターの電源を入れ、ランプが緑色に点灯するまでしばらく待ってください。";
const std::string japanese_listed = "A4の用紙をトレイに入れてから、プリンター...";

// Where a run resembles an old one, the listing shows that run and its translation.
std::string resembling(const std::string& was, const std::string& translated)
{
    return " | was: " + was + " | translated: " + translated + "\n";
}

const std::vector<VersionChange> changes = {
    {"nothing_changed", &ipf, {}, {}, summary({16, 0, 0, 0, 0, 0}, 0, {15, 0, 0, 0, 0})},
    {"nothing_changed", &html, {}, {}, summary({30, 0, 0, 0, 0, 0}, 0, {29, 0, 0, 0, 0})},

    {"paragraph_added", &ipf,
     {{":p.Close", ":p." + use_cable + "\n:p.Close"}},
     {{":p.Die Abdeckung schliessen", ":p." + use_cable + "\n:p.Die Abdeckung schliessen"}},
     "new.ttt:5: new: " + use_cable + "\n" + summary({16, 0, 0, 1, 0, 0}, 1, {15, 0, 1, 0, 0})},
    // The report gives the line where the words begin.
    {"paragraph_added", &html,
     {{"<p>Close", "<p>\n" + use_cable + "</p>\n<p>Close"}},
     {{"<p>Die Abdeckung schliessen", "<p>\n" + use_cable + "</p>\n<p>Die Abdeckung schliessen"}},
     "new.ttt:7: new: " + use_cable + "\n" + summary({30, 0, 0, 2, 0, 0}, 1, {29, 0, 2, 0, 0})},

    {"long_sentence_added", &ipf,
     {{":p.Close", ":p." + japanese + "\n:p.Close"}},
     {{":p.Die Abdeckung schliessen", ":p." + japanese + "\n:p.Die Abdeckung schliessen"}},
     "new.ttt:5: new: " + japanese_listed + "\n" + summary({16, 0, 0, 1, 0, 0}, 1, {15, 0, 1, 0, 0})},
    {"long_sentence_added", &html,
     {{"<p>Close", "<p>" + japanese + "</p>\n<p>Close"}},
     {{"<p>Die Abdeckung schliessen", "<p>" + japanese + "</p>\n<p>Die Abdeckung schliessen"}},
     "new.ttt:6: new: " + japanese_listed + "\n" + summary({30, 0, 0, 2, 0, 0}, 1, {29, 0, 2, 0, 0})},

    // Something new right after an unchanged run: the run keeps its translation, although
    // the piece after it is another one now.
    {"added_after_unchanged_run", &ipf,
     {{"ready.\n", "ready.\n:p.Fourth paragraph.\n"}},
     {{"bereit.\n", "bereit.\n:p.Fourth paragraph.\n"}},
     "new.ttt:13: new: Fourth paragraph.\n" + summary({16, 0, 0, 1, 0, 0}, 1, {15, 0, 1, 0, 0})},
    {"added_after_unchanged_run", &html,
     {{"ready.</p>", "ready.<br>Fourth paragraph.</p>"}},
     {{"bereit.</p>", "bereit.<br>Fourth paragraph.</p>"}},
     "new.ttt:13: new: Fourth paragraph.\n" + summary({30, 0, 0, 1, 0, 0}, 1, {29, 0, 1, 0, 0})},

    {"paragraph_removed", &ipf,
     {{":p.Switch the printer on and wait.\n", ""}},
     {{":p.Den Drucker einschalten und warten.\n", ""}},
     summary({15, 0, 0, 0, 0, 1}, 0, {14, 0, 0, 0, 1})},
    {"paragraph_removed", &html,
     {{"<p>Switch the printer on and wait.</p>\n", ""}},
     {{"<p>Den Drucker einschalten und warten.</p>\n", ""}},
     summary({28, 0, 0, 0, 0, 2}, 0, {27, 0, 0, 0, 2})},

    // Most of its words are the same: the old run and its translation are shown beside it.
    {"paragraph_changed", &ipf,
     {{"Switch the printer on and wait.", green}},
     {{"Den Drucker einschalten und warten.", green}},
     "new.ttt:6: changed: " + green + resembling("Switch the printer on and wait.", "Den Drucker einschalten und warten.") +
         summary({15, 0, 0, 0, 1, 0}, 1, {15, 0, 0, 0, 0})},
    {"paragraph_changed", &html,
     {{"Switch the printer on and wait.", green}},
     {{"Den Drucker einschalten und warten.", green}},
     "new.ttt:7: changed: " + green + resembling("Switch the printer on and wait.", "Den Drucker einschalten und warten.") +
         summary({29, 0, 0, 0, 1, 0}, 1, {29, 0, 0, 0, 0})},

    // One word changed: never carried, shown with what it was.
    {"one_word_changed", &ipf,
     {{"the paper with care", "the sheets with care"}},
     {{"Das Papier vorsichtig einlegen.", "Load the sheets with care."}},
     "new.ttt:10: changed: Load the sheets with care." +
         resembling("Load the paper with care.", "Das Papier vorsichtig einlegen.") +
         summary({15, 0, 0, 0, 1, 0}, 1, {15, 0, 0, 0, 0})},
    {"one_word_changed", &html,
     {{"the paper with care", "the sheets with care"}},
     {{"Das Papier vorsichtig einlegen.", "Load the sheets with care."}},
     "new.ttt:11: changed: Load the sheets with care." +
         resembling("Load the paper with care.", "Das Papier vorsichtig einlegen.") +
         summary({29, 0, 0, 0, 1, 0}, 1, {29, 0, 0, 0, 0})},

    // Only the line ends inside the paragraph moved: it keeps its translation, to be checked.
    {"paragraph_rewrapped", &ipf,
     {{"Switch the printer on and wait.", "Switch the printer\non and  wait."}},
     {},
     "new.ttt:6: check: Den Drucker einschalten und warten.\n" + summary({15, 1, 0, 0, 0, 0}, 0, {15, 0, 0, 0, 0})},
    {"paragraph_rewrapped", &html,
     {{"Switch the printer on and wait.", "Switch the printer\non and  wait."}},
     {},
     "new.ttt:7: check: Den Drucker einschalten und warten.\n" + summary({29, 1, 0, 0, 0, 0}, 0, {29, 0, 0, 0, 0})},

    // The paragraph's run stands once in each version: it takes its translation along.
    {"paragraph_moved", &ipf,
     {{":p.Load the paper with care.\n", ""}, {"Setting up\n", "Setting up\n:p.Load the paper with care.\n"}},
     {{":p.Das Papier vorsichtig einlegen.\n", ""}, {"Einrichten\n", "Einrichten\n:p.Das Papier vorsichtig einlegen.\n"}},
     "new.ttt:4: moved: Das Papier vorsichtig einlegen.\n" + summary({15, 0, 1, 0, 0, 0}, 0, {14, 0, 1, 0, 1})},
    {"paragraph_moved", &html,
     {{"<p>Load the paper with care.</p>\n", ""},
      {"Setting up</h1>\n", "Setting up</h1>\n<p>Load the paper with care.</p>\n"}},
     {{"<p>Das Papier vorsichtig einlegen.</p>\n", ""},
      {"Einrichten</h1>\n", "Einrichten</h1>\n<p>Das Papier vorsichtig einlegen.</p>\n"}},
     "new.ttt:5: moved: Das Papier vorsichtig einlegen.\n" + summary({28, 0, 1, 1, 0, 1}, 0, {27, 0, 2, 0, 2})},

    // Moved to stand before a paragraph that changed: each keeps what is its own.
    {"moved_next_to_changed", &ipf,
     {{":p.Load the paper with care.\n", ""},
      {":p.Connect the printer to the computer.", ":p.Load the paper with care.\n:p." + plug}},
     {{":p.Das Papier vorsichtig einlegen.\n", ""},
      {":p.Den Drucker an den Computer anschliessen.", ":p.Das Papier vorsichtig einlegen.\n:p." + plug}},
     "new.ttt:4: moved: Das Papier vorsichtig einlegen.\nnew.ttt:5: changed: " + plug + "\n" +
         summary({14, 0, 1, 0, 1, 0}, 1, {14, 0, 1, 0, 1})},
    {"moved_next_to_changed", &html,
     {{"<p>Load the paper with care.</p>\n", ""},
      {"<p>Connect the printer to the computer.", "<p>Load the paper with care.</p>\n<p>" + plug}},
     {{"<p>Das Papier vorsichtig einlegen.</p>\n", ""},
      {"<p>Den Drucker an den Computer anschliessen.", "<p>Das Papier vorsichtig einlegen.</p>\n<p>" + plug}},
     "new.ttt:5: moved: Das Papier vorsichtig einlegen.\nnew.ttt:6: changed: " + plug + "\n" +
         summary({27, 0, 1, 1, 1, 1}, 1, {27, 0, 2, 0, 2})},

    // One word fixed beside a paragraph that moved there: the old run stands on the other
    // side of an anchor, and is shown all the same.
    {"one_word_fixed_beside_moved", &ipf,
     {{":p.Connect the printer to the computer.\n", ""},
      {":p.Load the paper with care.\n", ""},
      {"on and wait.\n", "on and wait.\n:p.Load the paper with care.\n:p." + laptop + "\n"}},
     {{":p.Den Drucker an den Computer anschliessen.\n", ""},
      {":p.Das Papier vorsichtig einlegen.\n", ""},
      {"und warten.\n", "und warten.\n:p.Das Papier vorsichtig einlegen.\n:p." + laptop + "\n"}},
     "new.ttt:6: moved: Das Papier vorsichtig einlegen.\nnew.ttt:7: new: " + laptop +
         resembling("Connect the printer to the computer.", "Den Drucker an den Computer anschliessen.") +
         summary({14, 0, 1, 1, 0, 1}, 1, {13, 0, 2, 0, 2})},
    {"one_word_fixed_beside_moved", &html,
     {{"<p>Connect the printer to the computer.</p>\n", ""},
      {"<p>Load the paper with care.</p>\n", ""},
      {"on and wait.</p>\n", "on and wait.</p>\n<p>Load the paper with care.</p>\n<p>" + laptop + "</p>\n"}},
     {{"<p>Den Drucker an den Computer anschliessen.</p>\n", ""},
      {"<p>Das Papier vorsichtig einlegen.</p>\n", ""},
      {"und warten.</p>\n", "und warten.</p>\n<p>Das Papier vorsichtig einlegen.</p>\n<p>" + laptop + "</p>\n"}},
     "new.ttt:7: moved: Das Papier vorsichtig einlegen.\nnew.ttt:8: new: " + laptop +
         resembling("Connect the printer to the computer.", "Den Drucker an den Computer anschliessen.") +
         summary({26, 0, 1, 3, 0, 3}, 1, {25, 0, 4, 0, 4})},

    // A tag changed: the runs beside it keep their translation, to be checked (the one
    // before it holds only a line end, and is not listed).
    {"tag_changed_around_unchanged_run", &ipf,
     {{":h1 res=002.", ":h1 res=002 id=paper."}},
     {{":h1 res=002.Papier", ":h1 res=002 id=paper.Papier"}},
     "new.ttt:9: check: Papier\n" + summary({15, 1, 0, 0, 0, 0}, 0, {14, 0, 0, 1, 0})},
    {"tag_changed_around_unchanged_run", &html,
     {{"<h1>Paper", "<h1 id=\"paper\">Paper"}},
     {{"<h1>Papier", "<h1 id=\"paper\">Papier"}},
     "new.ttt:10: check: Papier\n" + summary({29, 1, 0, 0, 0, 0}, 0, {28, 0, 0, 1, 0})},

    // A link's target changed: the words on both sides of it keep their translation.
    {"link_changed", &ipf,
     {{"refid=002.", "refid=003."}},
     {{"refid=002.", "refid=003."}},
     "new.ttt:7: check: Siehe\nnew.ttt:7: check: Papier\n" + summary({14, 2, 0, 0, 0, 0}, 0, {14, 0, 0, 1, 0})},
    {"link_changed", &html,
     {{"href=\"paper.html\"", "href=\"https://example.org/paper.html\""}},
     {{"href=\"paper.html\"", "href=\"https://example.org/paper.html\""}},
     "new.ttt:8: check: Siehe\nnew.ttt:8: check: Papier\n" + summary({28, 2, 0, 0, 0, 0}, 0, {28, 0, 0, 1, 0})},

    // The sentence was translated differently in its two places; the first place changes,
    // and the second keeps its own translation.
    {"same_sentence_twice_first_changed", &ipf,
     {{"Close the cover.", lock}},
     {{"Die Abdeckung schliessen.", lock}},
     "new.ttt:5: changed: " + lock + "\n" + summary({15, 0, 0, 0, 1, 0}, 1, {15, 0, 0, 0, 0})},
    {"same_sentence_twice_first_changed", &html,
     {{"Close the cover.", lock}},
     {{"Die Abdeckung schliessen.", lock}},
     "new.ttt:6: changed: " + lock + "\n" + summary({29, 0, 0, 0, 1, 0}, 1, {29, 0, 0, 0, 0})},
    // And by one word: it is shown beside the old run of its own place.
    {"same_sentence_twice_first_changed_a_little", &ipf,
     {{"Close the cover.", "Close the lid."}},
     {{"Die Abdeckung schliessen.", "Close the lid."}},
     "new.ttt:5: changed: Close the lid." + resembling("Close the cover.", "Die Abdeckung schliessen.") +
         summary({15, 0, 0, 0, 1, 0}, 1, {15, 0, 0, 0, 0})},
    {"same_sentence_twice_first_changed_a_little", &html,
     {{"Close the cover.", "Close the lid."}},
     {{"Die Abdeckung schliessen.", "Close the lid."}},
     "new.ttt:6: changed: Close the lid." + resembling("Close the cover.", "Die Abdeckung schliessen.") +
         summary({29, 0, 0, 0, 1, 0}, 1, {29, 0, 0, 0, 0})},

    // The translator edited a piece in the code file; the new version changes the heading
    // after it, and the piece keeps its translation.
    {"translated_piece_kept", &ipf,
     {{"res=002.Paper", "res=002.Paper and envelopes"}},
     {{"res=002.Papier", "res=002.Paper and envelopes"}},
     "new.ttt:9: changed: Paper and envelopes\n" + summary({15, 0, 0, 0, 1, 0}, 1, {15, 0, 0, 0, 0})},
    {"translated_piece_kept", &html,
     {{"<h1>Paper", "<h1>Paper and envelopes"}},
     {{"<h1>Papier", "<h1>Paper and envelopes"}},
     "new.ttt:10: changed: Paper and envelopes\n" + summary({29, 0, 0, 0, 1, 0}, 1, {29, 0, 0, 0, 0})},

    // The new version changes the piece the translator edited: the new piece is taken as it
    // is, and the runs beside it keep theirs.
    {"translated_piece_changed", &ipf,
     {{"printer.bmp", "printer2.bmp"}},
     {{"drucker.bmp", "printer2.bmp"}},
     "new.ttt:7: check: zum Papier.\n" + summary({15, 1, 0, 0, 0, 0}, 0, {14, 0, 0, 1, 0})},
    {"translated_piece_changed", &html,
     {{"alt=\"The printer\"", "alt=\"The new printer\""}},
     {{"alt=\"Der Drucker\"", "alt=\"The new printer\""}},
     summary({30, 0, 0, 0, 0, 0}, 0, {28, 0, 0, 1, 0})},

    {"pair_not_from_old_version", &ipf, {{"Switch", "Turn"}}, {}, "",
     {{":p.Close", ":p." + use_cable + "\n:p.Close"}},
     "detag-merge: old.ttt and old.ccc were not made from old.ipf: they hold 16 markers and 16 pieces, "
     "old.ipf gives 15 markers and 15 pieces\n"},
    {"pair_not_from_old_version", &html, {{"Switch", "Turn"}}, {}, "",
     {{"<p>Close", "<p>" + use_cable + "</p>\n<p>Close"}},
     "detag-merge: old.ttt and old.ccc were not made from old.htm: they hold 31 markers and 31 pieces, "
     "old.htm gives 29 markers and 29 pieces\n"},
};

struct Param {
    const VersionChange* change;
    bool crlf;
};

std::vector<Edit> with_line_ends(const std::vector<Edit>& edits, bool crlf)
{
    std::vector<Edit> out = edits;
    if (crlf)
        for (Edit& e : out) e = {to_crlf(e.from), to_crlf(e.to)};
    return out;
}

class VersionChanges : public ::testing::TestWithParam<Param> {};

TEST_P(VersionChanges, CarryTheTranslation)
{
    const VersionChange& change = *GetParam().change;
    const bool crlf = GetParam().crlf;
    const Dialect& d = *change.dialect;
    auto line_ends = [crlf](const std::string& s) { return crlf ? to_crlf(s) : s; };
    const std::string old_doc = "old." + d.extension, new_doc = "new." + d.extension;
    const std::string base = line_ends(d.document);

    ScratchDir dir;
    // The translator's pair: separated by detag, then edited.
    dir.write(old_doc, apply_edits(base, with_line_ends(change.pair_made_from, crlf)));
    run_detag(dir.path(), {old_doc, d.letter});
    dir.write(old_doc, base);
    dir.write("old.ttt", apply_edits(dir.read("old.ttt"), d.translation));
    dir.write("old.ccc", apply_edits(dir.read("old.ccc"), d.code_edits));
    dir.write(new_doc, apply_edits(base, with_line_ends(change.new_version, crlf)));
    const std::map<std::string, std::string> before = list_files(dir.path());

    RunResult result = run_merge(dir.path(), {old_doc, new_doc, d.letter});

    EXPECT_EQ(visible(result.out), visible(change.report));
    EXPECT_EQ(visible(result.err), visible(change.error));
    if (!change.error.empty()) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(list_files(dir.path()), before) << "a refused merge writes nothing";
        return;
    }
    ASSERT_EQ(result.status, 0);
    run_detag(dir.path(), {new_doc, "u"});
    const std::string translated = apply_edits(apply_edits(base, d.translation), d.code_edits);
    const std::string expected = apply_edits(translated, with_line_ends(change.expected, crlf));
    EXPECT_EQ(visible(dir.read("new.dtg")), visible(expected));
    // The merged pair is, byte for byte, the pair of the expected document.
    ScratchDir expected_dir;
    expected_dir.write(new_doc, expected);
    run_detag(expected_dir.path(), {new_doc, d.letter});
    EXPECT_EQ(visible(dir.read("new.ttt")), visible(expected_dir.read("new.ttt")));
    EXPECT_EQ(visible(dir.read("new.ccc")), visible(expected_dir.read("new.ccc")));
    if (change.new_version.empty()) {
        // Nothing changed: the result is the old translation.
        run_detag(dir.path(), {old_doc, "u"});
        EXPECT_EQ(visible(dir.read("new.dtg")), visible(dir.read("old.dtg")));
    }
    std::map<std::string, std::string> left = list_files(dir.path());
    for (const auto& [name, bytes] : before) EXPECT_EQ(left[name], bytes) << name << " was changed";
    for (const char* made : {"new.ttt", "new.ccc", "new.dtg", "old.dtg"}) left.erase(made);
    EXPECT_EQ(left.size(), before.size()) << "a file was left that the merge should not make";
}

std::vector<Param> all_params()
{
    std::vector<Param> params;
    for (const VersionChange& c : changes)
        for (bool crlf : {false, true}) params.push_back({&c, crlf});
    return params;
}

std::string param_name(const ::testing::TestParamInfo<Param>& info)
{
    return info.param.change->dialect->name + (info.param.crlf ? "_crlf_" : "_lf_") + info.param.change->name;
}

INSTANTIATE_TEST_SUITE_P(PrinterGuideEdits, VersionChanges, ::testing::ValuesIn(all_params()), param_name);

} // namespace
