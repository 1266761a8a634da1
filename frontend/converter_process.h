// Starting the converter as a child that reports through a pipe.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

struct RunRequest {
    std::string program_path; // the converter
    std::string source_path;  // one argument, spaces and all
    std::string options;      // split into words at blanks
};

struct ConverterProcess {
    pid_t pid = -1;
    int channel_fd = -1; // read end of the channel; the child holds the only write end
};

enum class StartError { none, pipe, spawn };

// The words of an options text, as a shell would split it at blanks (no quoting).
std::vector<std::string> option_words(const std::string& options);

// Starts `program_path` with the source path, the option words, "g" and the number of the
// channel's write end.
StartError start_converter(const RunRequest& request, ConverterProcess& process);
