// Starting the converter as a child that reports through a pipe.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct RunRequest {
    std::string program_path; // the converter, a full path
    std::string source_path;  // one argument, spaces and all
    std::string options;      // split into words at blanks
};

// The read ends of what the child writes; the child holds the only write ends.
struct ConverterProcess {
    pid_t pid = -1;
    int channel_fd = -1; // the channel named after option g
    int output_fd = -1;  // its standard output
    int error_fd = -1;   // its standard error
};

enum class StartError { none, pipe, spawn };

// The words of an options text, as a shell would split it at blanks (no quoting).
std::vector<std::string> option_words(const std::string& options);

// Starts `program_path` with the source path, the option words, "g" and the number of the
// channel's write end. The child inherits descriptor 0, its standard output and error as
// pipes, the channel, and nothing else. A program path that is not absolute is not started:
// it would name a program in the current folder.
StartError start_converter(const RunRequest& request, ConverterProcess& process);
