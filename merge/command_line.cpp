/*
 * Turns the arguments into a Request in two passes: getopt_long takes the options, then the
 * operands left from optind on are checked by position. --help and --version are answered as soon
 * as they are met, before the operands are counted. A usage error returns at once and may leave
 * the request partly filled, so it is complete only when Parsed::run comes back.
 */
#include "command_line.h"

#include "detag/commit.h"

#include <getopt.h>
#include <optional>
#include <string_view>

namespace detag::merge {

using cli::usage_error;

namespace {

constexpr std::string_view help_text =
    "Usage: detag-merge [--pair TEXTFILE] OLD NEW {i | h | c ON OFF}\n"
    "Carry the translation of a document over to its new version.\n"
    "\n"
    "OLD is the version that was translated, NEW the new version; the letter chooses\n"
    "the markup as detag's does: i for IPF, h for HTML, c ON OFF for pieces that open\n"
    "with the character ON and close with OFF. The translation is the code/text pair\n"
    "made from OLD (OLD's .ttt and .ccc names), or the text file TEXTFILE and the\n"
    "code file of the same stem beside it. The result is NEW's pair, under NEW's .ttt\n"
    "and .ccc names: every run of text and every piece of markup whose own bytes are\n"
    "unchanged since OLD keeps its translation, and so does one that moved or, for a\n"
    "run, one that changed only in its spacing; the rest is NEW's own.\n"
    "\n"
    "Standard output lists each run to look at as NEW.ttt:LINE: KIND: and its first\n"
    "words, KIND being new or changed (to translate; a changed run that resembles an\n"
    "old one shows it and its translation), check (kept, beside a changed piece or\n"
    "re-spaced) or moved; then counts the runs and pieces of each kind.\n"
    "\n"
    "  -p, --pair=TEXTFILE  take the translation from TEXTFILE and its code file\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "\n"
    "Exit status: 0 when NEW's pair was written, 1 on an error (nothing written, or\n"
    "the pair written but not its report), 2 on a usage error.\n"
    "Rebuild the translated new version with: detag NEW u\n";

// The first test also keeps arg[1] from being read past the end of an empty string. Bytes are
// counted, so a character that takes two in UTF-8 is refused.
bool single_byte(const char* arg) { return arg[0] != '\0' && arg[1] == '\0'; }

} // namespace

Parsed parse_command_line(int argc, char** argv, Request& request)
{
    // Starting at 256 keeps these codes clear of the characters getopt_long can return, such as
    // 'p', '?' and ':'.
    enum { help = 256, version };
    static const option options[] = {
        {"pair", required_argument, nullptr, 'p'},
        {"help", no_argument, nullptr, help},
        {"version", no_argument, nullptr, version},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0;
    std::optional<std::string> pair_text;
    // The leading colon makes a missing argument come back as ':' rather than '?', so the code
    // passed to option_error tells it from an unknown option.
    for (int c; (c = getopt_long(argc, argv, ":p:", options, nullptr)) != -1;) {
        switch (c) {
        case 'p': pair_text = optarg; break;
        case help: return cli::show_help(help_text);
        case version: return cli::show_version();
        default: return cli::option_error(c, argv[optind - 1]);
        }
    }
    const int left = argc - optind;
    if (left < 3) return usage_error("OLD, NEW and the markup letter are needed");
    char** arg = argv + optind;
    const std::string_view letter = arg[2];
    if (letter == "i") {
        request.markup = ipf_markup;
    } else if (letter == "h") {
        request.markup = html_markup;
    } else if (letter == "c") {
        if (left < 5) return usage_error("c needs the characters ON and OFF");
        if (!single_byte(arg[3]) || !single_byte(arg[4])) return usage_error("ON and OFF are one character each");
        // Through unsigned char, a byte such as 0xE9 stays 233, where plain char may make it
        // negative.
        auto on = static_cast<unsigned char>(arg[3][0]), off = static_cast<unsigned char>(arg[4][0]);
        request.markup = custom_markup(on, off);
    } else {
        return usage_error("the markup letter is i, h or c, not '" + std::string(letter) + "'");
    }
    // arg[expected] is the first surplus operand: for OLD NEW i extra, left is 4, expected is 3
    // and arg[3] is the one named.
    const int expected = letter == "c" ? 5 : 3;
    if (left > expected) return usage_error(std::string("too many arguments, from '") + arg[expected] + "'");

    request.old_document = arg[0];
    request.new_document = arg[1];
    if (!pair_text) pair_text = make_file_name(request.old_document, "ttt");
    // NEW is checked too, though no name is made from it here. An empty --pair= also ends here,
    // since it counts as given but has no characters.
    for (const std::string* path : {&request.old_document, &request.new_document, &*pair_text}) {
        if (path->size() < 3)
            return usage_error("'" + *path + "' is too short: the pair's names replace its last three characters");
    }
    request.pair_text = *pair_text;
    request.pair_code = make_file_name(*pair_text, "ccc");
    // A path that already ends in ccc yields itself: with --pair=guide.ccc one file would have to
    // serve as both text and code.
    if (request.pair_code == request.pair_text) return usage_error("--pair takes the text file, not the code file");
    return Parsed::run;
}

} // namespace detag::merge
