// The engine against the byte-at-a-time reading of the rules (reference_rules.h), in
// process: every document is separated, and every pair rebuilt, at each vector level of the
// machine, on one thread and on three with chunks of a few sizes (sharing even the smallest
// file and pair among the threads). Each run must give the
// reference's bytes, warn exactly when the reference says the pair will not rebuild the
// document, refuse exactly the pairs the reference cannot read, and report the same
// warnings and notes as every other run of the same input.
//
// The inputs: seeded generated documents of every markup (with the pairs they give and
// those pairs damaged), and a table of short documents that reach the hard paths of the
// block kernels, the chunk joins and the rebuild's counting pass, each placed at every
// offset of a vector block.
#include "detag/engine.h"
#include "reference_rules.h"
#include "scratch_dir.h"

#include <algorithm>
#include <iterator>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <string>
#include <vector>

using testing_support::visible;

namespace {

// The warnings and notes of a run, in order, and how it failed.
class RecordedReports : public detag::EngineReports {
public:
    void step(detag::EngineStep, const std::string&) override {}
    void progress(std::int64_t) override {}
    void marker_count(std::int64_t) override {}
    void warning(std::string_view text) override { said.push_back("warning: " + std::string(text)); }
    void note(std::string_view text) override { said.push_back("note: " + std::string(text)); }
    void fatal(detag::EngineFailure f) override { failure = f; }

    // What was said, with the run's folder left out of the names.
    std::vector<std::string> said_in(const ScratchDir& dir) const
    {
        std::vector<std::string> all = said;
        for (std::string& text : all)
            for (std::size_t at; (at = text.find(dir.path())) != std::string::npos;) text.replace(at, dir.path().size(), "DIR");
        return all;
    }

    std::vector<std::string> said;
    std::optional<detag::EngineFailure> failure;
};

// One way of running the engines, with a name for the failure messages.
struct Setting {
    std::string name;
    detag::EngineSettings settings;
};

std::vector<Setting> every_setting()
{
    std::vector<Setting> all;
    for (detag::VectorLevel level : detag::machine_vector_levels()) {
        detag::EngineSettings one = detag::machine_engine_settings();
        one.vector_level = level;
        one.threads = 1;
        one.threads_by_load = false; // the threads set here, whatever the machine's load
        all.push_back({std::string(detag::vector_level_name(level)) + ", one thread", one});
        for (std::size_t chunk : {1u, 13u, 333u}) {
            detag::EngineSettings shared = one;
            shared.threads = 3;
            shared.chunk_size = chunk;
            shared.parallel_from = 1;
            shared.shared_rebuild_from = 1;
            all.push_back({std::string(detag::vector_level_name(level)) + ", three threads, chunks of " +
                               std::to_string(chunk),
                           shared});
        }
    }
    return all;
}

class Reference : public ::testing::Test {
protected:
    void TearDown() override { detag::engine_settings() = detag::machine_engine_settings(); }

    // Separates `doc` in every setting and checks each run against the reference.
    void check_separation(const std::string& doc, const detag::Markup& markup, bool pair)
    {
        const std::vector<Setting>& settings = *settings_in_use_;
        const reference::Separated expected = reference::separate(doc, markup, pair);
        std::optional<std::vector<std::string>> first_said;
        for (const Setting& setting : settings) {
            SCOPED_TRACE((pair ? "pair of " : "plain text of ") + visible(doc) + ", " + setting.name);
            detag::engine_settings() = setting.settings;
            ScratchDir dir;
            dir.write("doc.src", doc);
            detag::ConvertNames names;
            RecordedReports reports;
            const detag::ConvertRequest request{dir / "doc.src", markup,
                                                pair ? detag::ConvertMode::pair : detag::ConvertMode::plain_text, {}};
            ASSERT_TRUE(detag::convert(request, names, reports).ok);
            if (pair) {
                ASSERT_EQ(visible(dir.read("doc.ttt")), visible(expected.text));
                ASSERT_EQ(visible(dir.read("doc.ccc")), visible(expected.code));
                const std::string warning = "warning: " + names.text + " will not rebuild " + request.source + " exactly";
                ASSERT_EQ(std::ranges::count(reports.said, warning), expected.warns ? 1 : 0);
            } else {
                ASSERT_EQ(visible(dir.read("doc.txt")), visible(expected.text));
            }
            if (!first_said) first_said = reports.said_in(dir);
            ASSERT_EQ(reports.said_in(dir), *first_said);
        }
    }

    // Rebuilds the pair in every setting and checks each run against the reference. A pair
    // that a separation wrote (`unedited`) is rebuilt without a warning or a note.
    void check_rebuild(const std::string& text, const std::string& code, bool unedited)
    {
        const std::vector<Setting>& settings = *settings_in_use_;
        const std::optional<std::string> expected = reference::rebuild(text, code);
        std::optional<std::vector<std::string>> first_said;
        for (const Setting& setting : settings) {
            SCOPED_TRACE("rebuild of " + visible(text) + " | " + visible(code) + ", " + setting.name);
            detag::engine_settings() = setting.settings;
            ScratchDir dir;
            dir.write("doc.ttt", text);
            dir.write("doc.ccc", code);
            dir.write("doc.dtg", "old");
            detag::ConvertNames names;
            RecordedReports reports;
            const bool ok = detag::convert({dir / "doc.htm", {}, detag::ConvertMode::rebuild, {}}, names, reports).ok;
            ASSERT_EQ(ok, expected.has_value());
            if (expected) {
                ASSERT_EQ(visible(dir.read("doc.dtg")), visible(*expected));
            } else {
                ASSERT_EQ(reports.failure, detag::EngineFailure::data_mismatch);
                ASSERT_EQ(dir.read("doc.dtg"), "old");
            }
            if (unedited) {
                ASSERT_EQ(reports.said, std::vector<std::string>{});
            }
            if (!first_said) first_said = reports.said_in(dir);
            ASSERT_EQ(reports.said_in(dir), *first_said);
        }
    }

    // The pair of `doc`, rebuilt as written and, for a generated document, damaged in the
    // ways a hand edit damages it. A pair that a hard document gives is rebuilt in silence
    // (a generated one may end in a cut-off piece alone, which the rebuild questions).
    void check_round_trip(const std::string& doc, const detag::Markup& markup, std::mt19937* random)
    {
        check_separation(doc, markup, true);
        check_separation(doc, markup, false);
        const reference::Separated pair = reference::separate(doc, markup, true);
        if (!pair.warns) check_rebuild(pair.text, pair.code, !random);
        if (!random) return;
        for (const std::string& text : damaged(pair.text, *random)) check_rebuild(text, pair.code, false);
        for (const std::string& code : damaged(pair.code, *random)) check_rebuild(pair.text, code, false);
    }

    // A file with a CR, a marker and an LF each taken out or put in at random places.
    static std::vector<std::string> damaged(const std::string& bytes, std::mt19937& random)
    {
        std::vector<std::string> all;
        for (char c : {'\r', '\x01', '\n'}) {
            std::string changed = bytes;
            const std::size_t at = bytes.empty() ? 0 : random() % bytes.size();
            const std::size_t found = changed.find(c, at);
            if (random() % 2 && found != std::string::npos) all.push_back(changed.erase(found, 1));
            else all.push_back(changed.insert(at, 1, c));
        }
        return all;
    }

    // The settings of the checks: all of them, or only those of one thread.
    void use_one_thread_only(bool one) { settings_in_use_ = one ? &one_thread_ : &all_; }

private:
    const std::vector<Setting> all_ = every_setting();
    const std::vector<Setting> one_thread_ = [this] {
        std::vector<Setting> some;
        std::ranges::copy_if(all_, std::back_inserter(some), [](const Setting& s) { return s.settings.threads == 1; });
        return some;
    }();
    const std::vector<Setting>* settings_in_use_ = &all_;
};

// Bytes biased to the markup characters, quotes, CRs and LFs, with a few 0x01 bytes.
std::string generated_document(std::mt19937& random, const detag::Markup& markup, std::size_t size)
{
    const std::string words = "text and more ";
    std::string doc;
    while (doc.size() < size) {
        switch (random() % 12) {
        case 0: doc += static_cast<char>(random() % 2 ? markup.on : markup.on2); break;
        case 1: doc += static_cast<char>(markup.off); break;
        case 2: doc += random() % 2 ? '"' : '\''; break;
        case 3: doc += "\r\n"; break;
        case 4: doc += random() % 2 ? '\r' : '\n'; break;
        case 5: doc += static_cast<char>(random() % 40 == 0 ? 1 : random() % 256); break;
        default: doc += words.substr(random() % words.size(), 1 + random() % 5); break;
        }
    }
    doc.resize(size);
    return doc;
}

struct MarkupCase {
    const char* name;
    detag::Markup markup;
};

class GeneratedDocuments : public Reference, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(GeneratedDocuments, SameAsTheByteAtATimeReading)
{
    std::mt19937 random(std::string_view(GetParam().name).size() * 7919u);
    for (int n = 0; n < 10; ++n) {
        // Mostly short, now and then long enough for several read buffers of a chunk.
        const std::size_t size = n < 8 ? random() % 700 : 700 + random() % 3000;
        check_round_trip(generated_document(random, GetParam().markup, size), GetParam().markup, &random);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Markups, GeneratedDocuments,
                         ::testing::Values(MarkupCase{"ipf", detag::ipf_markup}, MarkupCase{"html", detag::html_markup},
                                           MarkupCase{"custom_braces", detag::custom_markup('{', '}')},
                                           MarkupCase{"custom_quote_off", detag::custom_markup('[', '"')},
                                           MarkupCase{"custom_cr_off", detag::custom_markup('#', '\r')},
                                           MarkupCase{"custom_cr_on", detag::custom_markup('\r', '|')},
                                           MarkupCase{"custom_same", detag::custom_markup('@', '@')}),
                         [](const auto& param) { return std::string(param.param.name); });

// Short HTML documents that once slipped past a kernel, a join or the counting pass, each
// behind 0 to 64 bytes of text so that every byte of it falls at every place of a block
// (on one thread; the chunked runs, whose borders move with the chunk sizes, behind the
// first few offsets).
struct HardCase {
    const char* name;
    std::string doc;
};

class HardDocuments : public Reference, public ::testing::WithParamInterface<HardCase> {};

TEST_P(HardDocuments, SameAsTheByteAtATimeReadingAtEveryOffset)
{
    for (std::size_t offset = 0; offset <= 64; ++offset) {
        use_one_thread_only(offset > 7);
        check_round_trip(std::string(offset, 'x') + GetParam().doc, detag::html_markup, nullptr);
        if (HasFatalFailure()) return;
    }
}

// A cut-off piece longer than the rebuild's read buffer, its later buffers beginning with
// LF: the piece begins with '<' like the others, and is rebuilt without a question.
TEST_F(Reference, CutOffPieceLongerThanAReadBuffer)
{
    use_one_thread_only(true);
    check_round_trip("text <a> more <" + std::string(270'000, '\n'), detag::html_markup, nullptr);
}

std::string repeated(const std::string& bytes, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) all += bytes;
    return all;
}

// A CR LF document whose tags hold line ends, the first marker of two side by side taken
// out of its text near the start, the middle and the end: the counts still add up, but read
// back, a piece begins with LF beside pieces that begin with '<'. Only reading the pair
// through (by ranges where it is shared) tells, and the rebuild refuses it as the reference
// does.
TEST_F(Reference, MarkerTakenOutOfADocumentWhoseTagsHoldLineEnds)
{
    // The text ends with a CR, which the cut-off piece may take: the CRs still add up.
    const std::string doc = repeated("<p\r\n><b\r\n>Some text</b\r\n></p\r\n>\r\n", 30) + "\r";
    const reference::Separated pair = reference::separate(doc, detag::html_markup, true);
    for (int nth : {1, 61, 117}) {
        SCOPED_TRACE("marker " + std::to_string(nth) + " taken out");
        std::string text = pair.text;
        std::size_t at = text.find('\x01');
        for (int i = 1; i < nth; ++i) at = text.find('\x01', at + 1);
        ASSERT_NE(at, std::string::npos);
        text.erase(at, 1);
        ASSERT_FALSE(reference::rebuild(text, pair.code).has_value());
        check_rebuild(text, pair.code, false);
        if (HasFatalFailure()) return;
    }
}

// Pieces that hold CRs, where one piece begins with LF and the next with the first of its
// own CRs: no separation makes both. The bytes after the code file's CRs show only LF (a CR
// after a CR is no piece's start where every CR ends a piece), so only a reading that lets a
// piece begin with a CR sends the rebuild on to prove it (found by the reassembly fuzz run).
TEST_F(Reference, PieceThatBeginsWithItsOwnCr)
{
    const std::string text = "x\x01Hi \x01 you.\n\r\r\r\x01", code = "\r\n\r\r\r\r\r";
    ASSERT_FALSE(reference::rebuild(text, code).has_value());
    check_rebuild(text, code, false);
}

INSTANTIATE_TEST_SUITE_P(
    CrsAndQuotes, HardDocuments,
    ::testing::Values(
        // The quote parity before a piece's opening character, not at it.
        HardCase{"quote_right_after_opening", "a<\"x>y\">z"},
        // Two CRs of one block mirrored into the text, each with its LF.
        HardCase{"two_crs_in_one_piece", "a<b\r\nc\r\nd>e"},
        // A text CR before a piece that holds CRs, the two in different chunks.
        HardCase{"text_cr_then_piece_with_cr", "abcd\r<b>c<d\r\n>"},
        // Text with CR LF in a pair of a few hundred bytes whose pieces hold none: every CR of
        // the code file ends a piece.
        HardCase{"text_crlf_pieces_without_cr", repeated("line\r\n<b>more text\r\n", 20)},
        // A piece whose CRs fill whole ranges of the counting pass, at the end of the pair.
        HardCase{"ranges_of_crs_only", repeated("<a", 20) + "\r\n\r\n\r\n\r\n>x" + repeated("y", 150)}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
