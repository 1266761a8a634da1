/*
 * Prints the usage screen: first the banner of the build being compiled, then a fixed list of text
 * pieces that is the same for each build.
 */
#include "usage.h"

#include "build_settings.h"
#include "report.h"

namespace detag {

void help_screen()
{
    // Each piece starts with its own line breaks and only the last one ends with one, so a new
    // piece needs a leading newline or it runs on from the line before.
    static constexpr const char* pieces[] = {
        "\n\nusage: DETAG [source] [options] [code on] [code off]",
        "\n\n[source] = valid path and file name (i.e. c:\\myfile.ipf)",
        "\n[options] = i,I,h,H,c,C,u",
        "\ni = (creates detag code from ipf)     I = (creates plain text from ipf)",
        "\nh = (creates detag code from html)    H = (creates plain text from html)",
        "\nc = (creates detag code from custom)  C = (creates plain text from custom)",
        "\nu = (recreates source file from detag code as *.dtg)",
        "\n[code on] [code off] = (on and off characters used with 'c' & 'C' options.)",
        "\n\nExamples:",
        "\nDETAG C:\\MYIPF.ipf i       (creates detag code from ipf)",
        "\nDETAG C:\\MYHTML.htm H      (creates plain text from html)",
        "\nDETAG C:\\MYHTML.ipf C : .  (uses custom option to create plain text from ipf)",
        "\nDETAG C:\\MYIPF.ipf u       (creates MYIPF.dtg from detag code)\n",
    };
    console_write(BuildSettings::banner);
    for (const char* piece : pieces) console_write(piece);
}

} // namespace detag
