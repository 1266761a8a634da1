// Separating a document and rebuilding it from its pair gives the document back, byte for
// byte, whenever the separation did not warn otherwise. The converter of the build that
// CASE_BUILD names runs inside this process.
#include "in_process_run.h"
#include "scratch_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

using namespace testing_support;

namespace {

struct Markup {
    std::vector<std::string> options; // after the source path
    std::string on, off;              // the characters the generator favours
};

Markup random_markup(std::mt19937& random)
{
    switch (random() % 4) {
    case 0: return {{"i"}, ":&", "."};
    case 1: return {{"h"}, "<", ">"};
    default: {
        // Custom characters, now and then the awkward ones: quotes, CR, the same twice.
        static const std::string pool = "{}[]#@|\"'\r<>:.";
        std::string on(1, pool[random() % pool.size()]);
        std::string off(1, pool[random() % pool.size()]);
        return {{"c", on, off}, on, off};
    }
    }
}

// Bytes biased to the markup characters, quotes and line ends.
std::string random_document(std::mt19937& random, const Markup& markup, std::size_t size, bool with_markers)
{
    const std::string words = "text and more ";
    std::string doc;
    while (doc.size() < size) {
        switch (random() % 12) {
        case 0: doc += markup.on[random() % markup.on.size()]; break;
        case 1: doc += markup.off; break;
        case 2: doc += random() % 2 ? '"' : '\''; break;
        case 3: doc += "\r\n"; break;
        case 4: doc += random() % 2 ? '\r' : '\n'; break;
        case 5: doc += static_cast<char>(random() % 256); break;
        default: doc += words.substr(random() % words.size(), 1 + random() % 5); break;
        }
    }
    doc.resize(size);
    if (!with_markers) {
        for (char& c : doc)
            if (c == '\x01') c = '\x02';
    }
    return doc;
}

// Whether the document has a text CR directly before a piece, or a 0x01 byte: the two
// things that keep a pair from rebuilding its source.
bool rebuild_is_promised(const std::string& doc, const Markup& markup)
{
    if (markup.on.find('\r') != std::string::npos || markup.off == "\r") return false;
    if (doc.find('\x01') != std::string::npos) return false;
    for (std::size_t i = 1; i < doc.size(); ++i)
        if (doc[i - 1] == '\r' && markup.on.find(doc[i]) != std::string::npos) return false;
    return true;
}

// Console runs: a warning goes to standard error.
std::vector<std::string> with_source(const std::string& source, const std::vector<std::string>& options)
{
    std::vector<std::string> args{source};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

TEST(RoundTrip, GeneratedDocuments)
{
    const std::string program = CASE_BUILD;
    std::mt19937 random(program == "detag" ? 1995 : 1111);
    ScratchDir dir;
    int promised = 0;
    for (int i = 0; i < 250; ++i) {
        Markup markup = random_markup(random);
        std::size_t size = i % 50 == 49 ? 300000 + random() % 300000 : random() % 400;
        std::string doc = random_document(random, markup, size, i % 3 == 0);
        dir.write("doc.src", doc);
        // No old pair: its backup's warning would be taken for one of the separation's.
        std::filesystem::remove(dir / "doc.ttt");
        std::filesystem::remove(dir / "doc.ccc");

        RunResult separated = run_in_process(dir.path(), program, with_source("doc.src", markup.options));
        ASSERT_EQ(separated.status, 0);
        // The warning that the pair will not rebuild the source (an HTML page may also be
        // told of text that its pieces hide, which says nothing of the rebuild).
        bool warned = separated.err.find(" will not rebuild ") != std::string::npos;
        RunResult rebuilt = run_in_process(dir.path(), program, with_source("doc.src", {"u"}));
        std::string context = "document " + std::to_string(i) + " options " + markup.options[0] +
                              (markup.options.size() > 1 ? " " + visible(markup.on) + " " + visible(markup.off) : "") +
                              ": " + visible(doc.substr(0, 400));
        if (rebuild_is_promised(doc, markup)) {
            ++promised;
            EXPECT_FALSE(warned) << context;
        }
        if (!warned) {
            ASSERT_EQ(rebuilt.status, 0) << context;
            ASSERT_EQ(dir.read("doc.dtg"), doc) << context;
        } else if (rebuilt.status == 0) {
            // Either refused, or not the source: a warning is never given for nothing here.
            EXPECT_NE(dir.read("doc.dtg"), doc) << context;
        }
        std::filesystem::remove(dir / "doc.dtg");
    }
    EXPECT_GT(promised, 100); // the generator mostly makes documents that must round-trip
}

// Real HTML pages of this machine, in CRLF form.
TEST(RoundTrip, HtmlPagesOfThisMachineInCrlf)
{
    namespace fs = std::filesystem;
    std::vector<std::string> pages;
    for (const char* root : {"/usr/share/doc", "/usr/share/qt6", "/usr/share/gtk-doc"}) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end && pages.size() < 40; it.increment(ec)) {
            std::error_code kind;
            if (it->path().extension() == ".html" && it->is_regular_file(kind) && it->file_size(kind) > 0)
                pages.push_back(it->path().string());
        }
    }
    pages.push_back(std::string(EXAMPLES_DIR) + "/page.html");

    const std::string program = CASE_BUILD;
    ScratchDir dir;
    for (const std::string& page : pages) {
        std::string crlf;
        for (char c : read_file(page)) {
            if (c == '\n' && (crlf.empty() || crlf.back() != '\r')) crlf += '\r';
            crlf += c;
        }
        dir.write("page.html", crlf);
        RunResult separated = run_in_process(dir.path(), program, {"page.html", "h"});
        ASSERT_EQ(separated.status, 0) << page;
        if (!separated.err.empty()) continue; // a page with a 0x01 byte or a CR before a tag
        ASSERT_EQ(run_in_process(dir.path(), program, {"page.html", "u", "g", "250"}).status, 0) << page;
        EXPECT_EQ(dir.read("page.hdtg"), crlf) << page;
    }
}

} // namespace
