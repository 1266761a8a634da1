#include "command_line.h"

#include "messages.h"

#include <cstdlib>
#include <getopt.h>
#include <string_view>

namespace detag::po {

using cli::usage_error;

namespace {

constexpr std::string_view help_text =
    "Usage: detag-po extract [-o TEMPLATE] [--charset NAME] [--skip NAME]...\n"
    "                        DOCUMENT... {i | h | c ON OFF}\n"
    "  or:  detag-po build [-o OUTPUT] [--charset NAME] [--use-fuzzy] [--keep PERCENT]\n"
    "                      [--keep-lang] DOCUMENT TRANSLATION.po [i | h | c ON OFF]\n"
    "  or:  detag-po update [--charset NAME] DOCUMENT TRANSLATION.po [i | h | c ON OFF]\n"
    "Translate IPF, HTML and custom-markup documents with gettext PO files.\n"
    "\n"
    "extract writes a PO template of the text of one or more documents: one entry per\n"
    "sentence or paragraph, with the inline markup inside it written as it stands\n"
    "(Press <b>Enter</b> now). Translate it in any PO editor; then build writes the\n"
    "translated document, byte for byte the original wherever nothing is translated.\n"
    "update merges the template of a new version of the document into a PO file (with\n"
    "gettext's msgmerge --previous, the old file kept as FILE.~N~), and gives the fuzzy\n"
    "entries whose markup alone changed their new pieces; build --use-fuzzy does too.\n"
    "The letter chooses the markup as detag's does: i for IPF, h for HTML, c ON OFF for\n"
    "pieces that open with the character ON and close with OFF; build and update take\n"
    "the one the PO header records when it is left out. PO files are UTF-8; a document\n"
    "is in the charset --charset names, else the one the PO header records, else the one\n"
    "it declares (HTML), else UTF-8; an IPF document that is ASCII or not UTF-8 is CP850.\n"
    "\n"
    "  -o, --output=FILE    extract: the template (default: the first document's name\n"
    "                       with .pot for its extension; - for standard output);\n"
    "                       build: the translated document (default: the document's\n"
    "                       name with the PO header's Language before its extension)\n"
    "      --charset=NAME   the document's charset, as iconv names it (CP850, ISO-8859-1)\n"
    "      --skip=NAME      extract: leave the content of the elements NAME out of the\n"
    "                       template, as translate=\"no\" does (pre, code; IPF: xmp);\n"
    "                       again for each element; the template records them for\n"
    "                       build and update\n"
    "      --use-fuzzy      build: use the translations marked fuzzy too, with the new\n"
    "                       pieces where only the markup changed\n"
    "      --keep=PERCENT   build: write nothing when less than PERCENT of the entries\n"
    "                       are translated (exit status 1)\n"
    "      --keep-lang      build: leave the lang and dir of the page's <html> tag as\n"
    "                       they are (else they say the PO header's Language)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when the file was written, 1 on an error, 2 on a usage error.\n"
    "update runs gettext's msgmerge, which must be installed.\n";

// One byte, not one character: in UTF-8 a letter such as é takes two and is refused.
bool single_byte(const std::string& arg) { return arg.size() == 1; }

// Takes the markup from the end of the arguments: "i", "h" or "c ON OFF".
bool take_markup(std::vector<std::string>& args, MarkupChoice& markup, std::string& reason)
{
    // `reason` must come in empty, because it alone tells failure from success after the chain
    // below.
    const std::size_t n = args.size();
    // Tested before the single letters, since OFF may itself be i or h: the ending "c ( h" is
    // custom markup, not HTML.
    if (n >= 3 && args[n - 3] == "c" && single_byte(args[n - 2]) && single_byte(args[n - 1])) {
        markup = {MarkupKind::custom, custom_markup(static_cast<unsigned char>(args[n - 2][0]),
                                                    static_cast<unsigned char>(args[n - 1][0]))};
        args.resize(n - 3);
        return true;
    }
    if (n >= 1 && args[n - 1] == "i") markup = {MarkupKind::ipf, ipf_markup};
    else if (n >= 1 && args[n - 1] == "h") markup = {MarkupKind::html, html_markup};
    else if (n >= 2 && args[n - 2] == "c") reason = "c needs the characters ON and OFF, one character each";
    else reason = "the markup letter (i, h or c ON OFF) is needed last";
    if (!reason.empty()) return false;
    args.pop_back();
    return true;
}

// Whether the arguments end with something meant as the markup: a letter, or c and its characters.
bool ends_with_markup(const std::vector<std::string>& args)
{
    const std::size_t n = args.size();
    // Looser than take_markup: an ending such as "c (" or "c ab cd" counts too, so that the caller
    // lets take_markup refuse it instead of counting its parts as file names.
    return (n >= 1 && (args[n - 1] == "i" || args[n - 1] == "h")) || (n >= 2 && args[n - 2] == "c") ||
           (n >= 3 && args[n - 3] == "c");
}

bool read_percent(const char* text, double& percent)
{
    char* end = nullptr;
    percent = std::strtod(text, &end);
    // The whole text must be a number: an empty one leaves `end` at `text`, and 80% stops at the
    // sign. Both range comparisons are false for nan, so that is refused too, while 99.5 and the
    // limits 0 and 100 pass.
    return end != text && *end == '\0' && percent >= 0 && percent <= 100;
}

} // namespace

Parsed parse_command_line(int argc, char** argv, Request& request)
{
    enum { help = 256, version, use_fuzzy, keep, keep_lang, charset, skip };
    static const option options[] = {
        {"output", required_argument, nullptr, 'o'},
        {"use-fuzzy", no_argument, nullptr, use_fuzzy},
        {"keep", required_argument, nullptr, keep},
        {"keep-lang", no_argument, nullptr, keep_lang},
        {"charset", required_argument, nullptr, charset},
        {"skip", required_argument, nullptr, skip},
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    bool build_options = false;
    for (int c; (c = getopt_long(argc, argv, ":o:", options, nullptr)) != -1;) {
        switch (c) {
        case 'o':
            if (*optarg == '\0') return usage_error("-o takes a file name (- for standard output), not an empty one");
            request.output = optarg;
            break;
        case charset: request.charset = optarg; break;
        case keep_lang: request.keep_lang = build_options = true; break;
        case skip:
            if (const std::optional<std::string> fault = add_skipped(request.skipped, optarg)) return usage_error(*fault);
            request.skip_named = true;
            break;
        case use_fuzzy: request.use_fuzzy = build_options = true; break;
        case keep:
            if (!read_percent(optarg, request.keep_percent))
                return usage_error(std::string("--keep takes a percentage from 0 to 100, not '") + optarg + "'");
            build_options = true;
            break;
        case help: return cli::show_help(help_text);
        case version: return cli::show_version();
        default: return cli::option_error(c, argv[optind - 1]);
        }
    }
    std::vector<std::string> args(argv + optind, argv + argc);
    if (args.empty()) return usage_error("a command is needed: extract, build or update");
    const std::string command = args.front();
    args.erase(args.begin());
    if (command == "extract") {
        request.command = Command::extract;
    } else if (command == "build") {
        request.command = Command::build;
    } else if (command == "update") {
        request.command = Command::update;
    } else {
        return usage_error("the command is extract, build or update, not '" + command + "'");
    }
    std::string reason;
    // build and update may leave the markup to the PO header: a file named i or h is then ./i or ./h.
    if (request.command == Command::extract || ends_with_markup(args)) {
        if (!take_markup(args, request.markup, reason)) return usage_error(reason);
        request.markup_named = true;
        if (const std::optional<std::string> fault = skip_fault(request.skipped, request.markup.kind))
            return usage_error(*fault);
    }
    if (request.command == Command::extract) {
        if (build_options) return usage_error("--use-fuzzy, --keep and --keep-lang are options of build");
        if (args.empty()) return usage_error("extract needs at least one DOCUMENT");
        request.documents = args;
        return Parsed::run;
    }
    const std::string name = command;
    if (args.size() != 2) return usage_error(name + " needs one DOCUMENT and one TRANSLATION.po before the markup");
    if (request.command == Command::update && (build_options || request.output))
        return usage_error("update writes the PO file it is given: -o, --use-fuzzy, --keep and --keep-lang are options of build");
    if (request.output == "-") return usage_error("build writes a file: give its name with -o");
    request.documents = {args[0]};
    request.translation = args[1];
    return Parsed::run;
}

} // namespace detag::po
