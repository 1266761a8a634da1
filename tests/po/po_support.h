// Shared by the detag-po tests: the programs, gettext's tools, and the steps of a
// translator's work.
#pragma once

#include "line_ends.h"
#include "run_program.h"
#include "scratch_dir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <vector>

using testing_support::to_crlf;

inline const std::string po_program = DETAG_PO_BIN;

inline testing_support::RunResult run_po(const ScratchDir& dir, const std::vector<std::string>& args)
{
    return testing_support::run_program(po_program, {dir.path(), args});
}

// Runs one of gettext's tools (or another helper) in `dir`; it must succeed.
inline void run_tool(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args)
{
    testing_support::RunResult r = testing_support::run_program(program, {dir.path(), args});
    ASSERT_EQ(r.status, 0) << program << " " << (args.empty() ? "" : args.back()) << ": " << r.out << r.err;
}

// UTF-8 text in another charset, through iconv; the text must fit it.
inline std::string in_charset(const std::string& utf8, const char* charset)
{
    iconv_t cd = iconv_open(charset, "UTF-8");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
    std::string out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t in_left = utf8.size();
    char* to = out.data();
    std::size_t to_left = out.size();
    EXPECT_NE(iconv(cd, &in, &in_left, &to, &to_left), static_cast<std::size_t>(-1)) << utf8;
    EXPECT_NE(iconv(cd, nullptr, nullptr, &to, &to_left), static_cast<std::size_t>(-1)); // the initial shift state
    iconv_close(cd);
    out.resize(out.size() - to_left);
    return out;
}

// The markup arguments of a command line: {"h"}, {"i"}, {"c", "{", "}"}.
using MarkupArgs = std::vector<std::string>;

inline std::vector<std::string> with_markup(std::vector<std::string> args, const MarkupArgs& markup)
{
    args.insert(args.end(), markup.begin(), markup.end());
    return args;
}

// `po` with every msgstr the msgid (gettext's msgen).
inline void english_translation(const ScratchDir& dir, const std::string& pot, const std::string& po)
{
    run_tool(dir, MSGEN_BIN, {"-o", po, pot});
}

// `po` with the case of every letter outside the markup swapped (msgfilter running
// pseudo_translate.pl), the header kept.
inline void pseudo_translation(const ScratchDir& dir, const std::string& pot, const std::string& po,
                               const MarkupArgs& markup)
{
    english_translation(dir, pot, po + ".en");
    std::vector<std::string> args{"--keep-header", "-i", po + ".en", "-o", po, PERL_BIN, PSEUDO_TRANSLATE};
    args.insert(args.end(), markup.begin(), markup.end());
    run_tool(dir, MSGFILTER_BIN, args);
}

// `text` with the first `from` replaced by `to`; a fixture that names text it does not
// hold is a mistake in the test.
inline std::string replace_first(std::string text, const std::string& from, const std::string& to)
{
    auto at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "fixture: " << testing_support::visible(from) << " not found";
        return text;
    }
    return text.replace(at, from.size(), to);
}

// The PO file with the msgstr of the entry whose msgid is `msgid` set to `translation`
// (both as a PO file quotes them, escapes and all; the msgid may be wrapped over lines).
inline std::string translate(const std::string& po, const std::string& msgid, const std::string& translation)
{
    for (std::size_t at = po.find("\nmsgid "); at != std::string::npos; at = po.find("\nmsgid ", at + 1)) {
        const std::size_t msgstr = po.find("\nmsgstr \"\"\n", at);
        if (msgstr == std::string::npos) break;
        std::string joined;
        bool in_quotes = false;
        for (std::size_t i = at + 7; i < msgstr; ++i) {
            if (po[i] == '"' && po[i - 1] != '\\') in_quotes = !in_quotes;
            else if (in_quotes) joined += po[i];
        }
        if (joined == msgid)
            return po.substr(0, msgstr) + "\nmsgstr \"" + translation + "\"\n" + po.substr(msgstr + 11);
    }
    ADD_FAILURE() << "fixture: no entry " << msgid;
    return po;
}

// A template's header as extract writes it, for the markup header value `markup` (and the
// elements left out, `skip`, as X-Detag-Skip records them).
inline std::string template_header(const std::string& title, const std::string& project, const std::string& markup,
                                   const std::string& charset = "UTF-8", const std::string& skip = "")
{
    return "# " + title + "\n#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n"
           "\"Project-Id-Version: " + project + "\\n\"\n"
           "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
           "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
           "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
           "\"Language: \\n\"\n"
           "\"MIME-Version: 1.0\\n\"\n"
           "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
           "\"Content-Transfer-Encoding: 8bit\\n\"\n"
           "\"X-Generator: detag-po " DETAG_VERSION "\\n\"\n"
           "\"X-Detag-Markup: " + markup + "\\n\"\n"
           "\"X-Detag-Charset: " + charset + "\\n\"\n" +
           (skip.empty() ? std::string() : "\"X-Detag-Skip: " + skip + "\\n\"\n");
}

// The line (from 1) of the first `text` in a file, for the PO line a message names.
inline std::string line_of(const std::string& file, const std::string& text)
{
    const auto at = file.find(text);
    if (at == std::string::npos) {
        ADD_FAILURE() << "fixture: " << testing_support::visible(text) << " not found";
        return "?";
    }
    return std::to_string(1 + std::count(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

// The template of `document` (made with extract in `dir`), with its header's Language set.
inline std::string extracted(const ScratchDir& dir, const std::string& document, const MarkupArgs& markup,
                             const std::string& language = "de")
{
    // Options given before the markup (--charset NAME) go before the document.
    MarkupArgs options(markup.begin(), markup.end() - (markup.back() == "i" || markup.back() == "h" ? 1 : 3));
    MarkupArgs letters(markup.begin() + static_cast<std::ptrdiff_t>(options.size()), markup.end());
    std::vector<std::string> args{"extract", "-o", "-"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(document);
    testing_support::RunResult r = run_po(dir, with_markup(args, letters));
    EXPECT_EQ(r.status, 0) << r.err;
    return replace_first(r.out, "\"Language: \\n\"", "\"Language: " + language + "\\n\"");
}
