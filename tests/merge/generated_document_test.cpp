// A help document of a few thousand runs, made here: its old version translated in part,
// a new version with paragraphs removed, changed and added. The counts of the report, the
// place of every run it lists and the translated new version are all checked.
#include "merge_support.h"

#include <cstdio>
#include <sstream>

using namespace testing_support;

namespace {

enum class Change { kept, changed, removed, followed_by_new };

// Every twentieth paragraph from the third on changes, from the eighth on is removed, and
// from the thirteenth on gets a new one after it: no two changes touch.
Change change_of(int i)
{
    switch (i % 20) {
    case 3: return Change::changed;
    case 8: return Change::removed;
    case 13: return Change::followed_by_new;
    default: return Change::kept;
    }
}

bool translated(int i) { return i % 3 != 0; }
bool highlighted(int i) { return i % 4 == 1; }

struct Tally {
    int runs = 0, pieces = 0;
};

// One paragraph, as it reads in the old or new version, translated or not. A highlighted
// one holds three runs and three pieces, the others one of each.
std::string paragraph(int i, bool german, bool changed, Tally& t)
{
    const std::string n = std::to_string(i);
    if (!highlighted(i)) {
        t.runs += 1;
        t.pieces += 1;
        if (changed) return ":p.Sentence " + n + " now tells of topic " + std::to_string(i % 13) + ".\n";
        return german ? ":p.Satz " + n + " erzaehlt von Thema " + std::to_string(i % 13) + ".\n"
                      : ":p.Sentence " + n + " tells of topic " + std::to_string(i % 13) + ".\n";
    }
    t.runs += 3;
    t.pieces += 3;
    std::string opening = changed ? "Sentence " + n + " now says " : german ? "Satz " + n + " sagt " : "Sentence " + n + " says ";
    return ":p." + opening + ":hp2." + (german ? "wichtig" : "important") + ":ehp2." +
           (german ? " Dinge.\n" : " things.\n");
}

std::string added_paragraph(int i, Tally& t)
{
    t.runs += 1;
    t.pieces += 1;
    return ":p.Added sentence " + std::to_string(i) + " explains more.\n";
}

struct Versions {
    std::string old_document, old_translated, new_document, new_expected;
    Tally old_total, new_total, changed, removed, added;
};

Versions make_versions(int paragraphs)
{
    Versions v;
    auto start = [](std::string& doc, Tally& t, bool german) {
        doc += german ? ":userdoc.\n:title.Erzeugte Hilfe\n" : ":userdoc.\n:title.Generated help\n";
        t.runs += 3; // before :userdoc., after it, the title
        t.pieces += 2;
    };
    start(v.old_document, v.old_total, false);
    Tally ignored;
    start(v.old_translated, ignored, true);
    start(v.new_document, v.new_total, false);
    start(v.new_expected, ignored, true);
    for (int i = 0; i < paragraphs; ++i) {
        if (i % 50 == 0) {
            std::string heading = ":h1 res=" + std::to_string(100 + i / 50) + ".";
            for (Tally* t : {&v.old_total, &v.new_total}) {
                t->runs += 1;
                t->pieces += 1;
            }
            v.old_document += heading + "Section " + std::to_string(i / 50) + "\n";
            v.new_document += heading + "Section " + std::to_string(i / 50) + "\n";
            v.old_translated += heading + "Abschnitt " + std::to_string(i / 50) + "\n";
            v.new_expected += heading + "Abschnitt " + std::to_string(i / 50) + "\n";
        }
        Tally old_one;
        v.old_document += paragraph(i, false, false, old_one);
        v.old_translated += paragraph(i, translated(i), false, ignored);
        v.old_total.runs += old_one.runs;
        v.old_total.pieces += old_one.pieces;
        const Change change = change_of(i);
        if (change == Change::removed) {
            v.removed.runs += old_one.runs;
            v.removed.pieces += old_one.pieces;
            continue;
        }
        const bool changed = change == Change::changed;
        if (changed) v.changed.runs += 1; // the opening run; a highlight keeps its own
        v.new_document += paragraph(i, false, changed, v.new_total);
        // A changed paragraph keeps the translation of the runs that did not change.
        v.new_expected += paragraph(i, translated(i), false, ignored);
        if (changed) {
            const std::string n = std::to_string(i);
            std::string& e = v.new_expected;
            std::string english = paragraph(i, false, true, ignored);
            std::string german = paragraph(i, translated(i), false, ignored);
            e.replace(e.size() - german.size(), german.size(),
                      highlighted(i) ? ":p.Sentence " + n + " now says " + german.substr(german.find(":hp2.")) : english);
        }
        if (change == Change::followed_by_new) {
            Tally one;
            v.new_document += added_paragraph(i, one);
            v.new_expected += added_paragraph(i, ignored);
            v.new_total.runs += one.runs;
            v.new_total.pieces += one.pieces;
            v.added.runs += one.runs;
            v.added.pieces += one.pieces;
        }
    }
    for (std::string* doc : {&v.old_document, &v.old_translated, &v.new_document, &v.new_expected})
        *doc += ":euserdoc.\n";
    for (Tally* t : {&v.old_total, &v.new_total}) {
        t->runs += 1;
        t->pieces += 1;
    }
    return v;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class GeneratedDocument : public ::testing::TestWithParam<bool> {};

TEST_P(GeneratedDocument, CountsPlacesAndResult)
{
    const bool crlf = GetParam();
    Versions v = make_versions(2400);
    ASSERT_GT(v.old_total.runs, 3000);
    ASSERT_EQ(v.new_total.runs, v.old_total.runs - v.removed.runs + v.added.runs) << "generator";
    auto line_ends = [crlf](const std::string& s) { return crlf ? to_crlf(s) : s; };

    ScratchDir dir;
    // The translator's pair holds the old version's pieces and the translated text.
    dir.write("old.ipf", line_ends(v.old_translated));
    run_detag(dir.path(), {"old.ipf", "i"});
    dir.write("old.ipf", line_ends(v.old_document));
    dir.write("new.ipf", line_ends(v.new_document));

    RunResult result = run_merge(dir.path(), {"old.ipf", "new.ipf", "i"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const int to_translate = v.changed.runs + v.added.runs;
    std::vector<std::string> report = lines_of(result.out);
    ASSERT_EQ(report.size(), static_cast<std::size_t>(to_translate) + 2);
    auto counts = [](int carried, int added, int changed, int removed, const char* check) {
        return std::to_string(carried) + " carried, " + check + "0 moved, " + std::to_string(added) + " new, " +
               std::to_string(changed) + " changed, " + std::to_string(removed) + " removed";
    };
    EXPECT_EQ(report[report.size() - 2],
              "runs:   " +
                  counts(v.new_total.runs - v.changed.runs - v.added.runs, v.added.runs, v.changed.runs, v.removed.runs,
                         "0 check, ") +
                  " (" + std::to_string(to_translate) + " to translate)");
    EXPECT_EQ(report.back(),
              "pieces: " + counts(v.new_total.pieces - v.added.pieces, v.added.pieces, 0, v.removed.pieces, ""));

    // Each listed run stands on the line the report gives, and is one the new version changed
    // or added; a changed one shows the old run it resembles, with that run's translation.
    std::vector<std::string> text_lines = lines_of(dir.read("new.ttt"));
    for (std::size_t i = 0; i + 2 < report.size(); ++i) {
        const std::string& entry = report[i];
        ASSERT_EQ(entry.rfind("new.ttt:", 0), 0u) << entry;
        std::size_t colon = entry.find(": ", 8);
        std::size_t line = std::stoul(entry.substr(8, colon - 8));
        std::string rest = entry.substr(colon + 2);
        std::size_t was = rest.find(" | was: ");
        std::string words = rest.substr(0, was);
        ASSERT_LE(line, text_lines.size()) << entry;
        if (words.rfind("new: Added sentence ", 0) == 0) {
            EXPECT_EQ(was, std::string::npos) << entry;
            EXPECT_NE(text_lines[line - 1].find(words.substr(5)), std::string::npos) << entry;
            continue;
        }
        ASSERT_EQ(words.rfind("changed: Sentence ", 0), 0u) << entry;
        words = words.substr(9);
        EXPECT_NE(text_lines[line - 1].find(words), std::string::npos) << entry;
        const int n = std::stoi(words.substr(9));
        Tally ignored;
        std::string old_run = paragraph(n, false, false, ignored), translation = paragraph(n, translated(n), false, ignored);
        auto opening = [](const std::string& p) { // the run after ":p.", without its line end
            std::string run = p.substr(3, p.find_first_of(":\n", 3) - 3);
            return run.back() == ' ' ? run.substr(0, run.size() - 1) : run;
        };
        EXPECT_EQ(rest.substr(was), " | was: " + opening(old_run) + " | translated: " + opening(translation)) << entry;
    }

    run_detag(dir.path(), {"new.ipf", "u"});
    EXPECT_TRUE(dir.read("new.dtg") == line_ends(v.new_expected)) << "the translated new version differs";
}

// Two thirds of the paragraphs changed: the edit script is long enough to be found in several
// steps. Whatever it aligns, no paragraph may take a translation that is not its own, and the
// counts must add up.
TEST(ManyChanges, MostParagraphsChanged)
{
    const int paragraphs = 8000;
    auto line = [](int i, const char* words) { return ":p.Sentence " + std::to_string(i) + words + "\n"; };
    auto german = [](int i) { return ":p.Satz " + std::to_string(i) + " erzaehlt davon.\n"; };
    auto kept = [](int i) { return i % 3 == 0; };
    auto translated_one = [](int i) { return i % 2 == 0; };
    std::string old_document, old_translated, new_document;
    for (int i = 0; i < paragraphs; ++i) {
        old_document += line(i, " tells of it.");
        old_translated += translated_one(i) ? german(i) : line(i, " tells of it.");
        new_document += kept(i) ? line(i, " tells of it.") : line(i, " now tells of it.");
    }
    ScratchDir dir;
    dir.write("old.ipf", old_translated);
    run_detag(dir.path(), {"old.ipf", "i"});
    dir.write("old.ipf", old_document);
    dir.write("new.ipf", new_document);
    RunResult result = run_merge(dir.path(), {"old.ipf", "new.ipf", "i"});
    ASSERT_EQ(result.status, 0) << result.err;

    std::vector<std::string> report = lines_of(result.out);
    ASSERT_GE(report.size(), 2u);
    long long runs[4], pieces[4];
    long long check = -1, moved[2] = {-1, -1};
    ASSERT_EQ(std::sscanf(report[report.size() - 2].c_str(),
                          "runs: %lld carried, %lld check, %lld moved, %lld new, %lld changed, %lld removed", &runs[0],
                          &check, &moved[0], &runs[1], &runs[2], &runs[3]), 6);
    ASSERT_EQ(std::sscanf(report.back().c_str(), "pieces: %lld carried, %lld moved, %lld new, %lld changed, %lld removed",
                          &pieces[0], &moved[1], &pieces[1], &pieces[2], &pieces[3]), 5);
    // Every sentence stands once in each version, and none moved.
    EXPECT_EQ(check + moved[0] + moved[1], 0);
    const long long total = paragraphs + 1; // and the run before the first piece
    EXPECT_EQ(runs[0] + runs[1] + runs[2], total) << "new version's runs";
    EXPECT_EQ(runs[0] + runs[2] + runs[3], total) << "old version's runs";
    EXPECT_EQ(pieces[0] + pieces[1] + pieces[2], paragraphs);
    EXPECT_EQ(pieces[0] + pieces[2] + pieces[3], paragraphs);
    EXPECT_EQ(static_cast<long long>(report.size()) - 2, runs[1] + runs[2]) << "every run not carried is listed";

    run_detag(dir.path(), {"new.ipf", "u"});
    std::vector<std::string> merged = lines_of(dir.read("new.dtg"));
    ASSERT_EQ(merged.size(), static_cast<std::size_t>(paragraphs));
    int carried = 0;
    for (int i = 0; i < paragraphs; ++i) {
        std::string english = kept(i) ? line(i, " tells of it.") : line(i, " now tells of it.");
        english.pop_back();
        std::string own = kept(i) && translated_one(i) ? german(i) : english + "\n";
        own.pop_back();
        EXPECT_TRUE(merged[i] == english || merged[i] == own) << "paragraph " << i << ": " << merged[i];
        carried += merged[i] == own && own != english;
    }
    EXPECT_GT(carried, 0);
}

INSTANTIATE_TEST_SUITE_P(LineEnds, GeneratedDocument, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "crlf" : "lf"; });

} // namespace
