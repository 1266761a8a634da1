// A command-line case: the arguments, the files that exist before the run, and everything
// the run must produce. Format, one directive per line ("#" starts a comment line):
//
//   args WORD...           the arguments after the program name; {g} is the channel's
//                          descriptor (the channel is then checked)
//   in NAME STRING...      a file present before the run, with the permission bits 0644
//   mtime NAME SECONDS     the modification time of an input file, in seconds since 1970
//   out NAME STRING...     a file expected after the run (inputs not named stay unchanged;
//                          no other file may be left)
//   in NAME mode(OCTAL) STRING...    the input gets these permission bits instead
//   out NAME mode(OCTAL) STRING...   the file must have these permission bits afterwards
//                          (the program runs with umask 022)
//   stdout STRING...       expected standard output (default: nothing)
//   stderr STRING...       expected standard error (default: nothing)
//   channel STRING...      expected channel bytes (default: nothing)
//   exit N                 expected exit status
//   only BUILD             the case applies to one build alone (detag or detagd)
//
// A directive may carry a build, as in "stdout@detagd", to give that build's own value.
// STRING is a C-like quoted string (\n \r \a \b \t \\ \" \xHH); several are joined, and a
// line that begins with blanks continues the directive above it. Bare words stand for
// bytes too: file(NAME) for the file NAME beside the case file, console_progress(A,B) for
// the console's progress updates A to B ("\b\b\b" A " %" ...), channel_progress(A,B) for
// the channel's progress records A to B ("A\r" ...), repeat(N,"STRING") for the string
// N times over (no blank inside the parentheses but in the string).
#pragma once

#include <map>
#include <string>
#include <vector>

struct CliCase {
    std::string name;
    std::vector<std::string> args;
    std::map<std::string, std::string> inputs;
    std::map<std::string, long long> mtimes;
    std::map<std::string, std::string> outputs;
    std::map<std::string, unsigned> input_modes, output_modes; // permission bits, where given
    std::string out, err, channel;
    int exit_status = 0;
    std::string only;
};

// Reads a case file; `build` picks the values given for that build. Throws on a bad file.
CliCase read_case(const std::string& path, const std::string& build);

// The case files in a directory, sorted by name.
std::vector<std::string> list_cases(const std::string& dir);
