// What the fuzz targets share: a fresh folder per input, the front-end channel on a pipe,
// one converter run in process, and the checks every run must pass.
#pragma once

#include "detag/engine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// Stops the fuzzer with a message when `ok` is false; libFuzzer keeps the input.
void check(bool ok, const std::string& what);

// A new, empty folder that is the working directory while the object lives; removed with
// everything in it afterwards.
class FreshDir {
public:
    FreshDir();
    ~FreshDir();
    FreshDir(const FreshDir&) = delete;
    FreshDir& operator=(const FreshDir&) = delete;

    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string path_;
    int previous_ = -1; // the working directory before
};

void write_file(const std::string& name, const std::string& bytes);
// The bytes of a file; false when it cannot be opened.
bool read_file(const std::string& name, std::string& bytes);

// The descriptor number on which the channel pipe stays open for the whole fuzzing run.
inline constexpr int channel_fd = 200;
inline const std::string channel_arg = std::to_string(channel_fd);

// Sets the process up once: standard input and output on /dev/null (the converter's console
// goes nowhere), the channel pipe on `channel_fd`.
void set_up_process();

// Runs the converter on `args` (the words after the program name); returns its exit status.
int run_converter(const std::vector<std::string>& args);

// Takes what the run sent on the channel.
std::string take_channel();

// The records of a channel stream: each without its CR; the final one keeps its 0x01.
std::vector<std::string> records(const std::string& channel);

// What every run that reports on the channel must show: the exit status is 0 or 1; a run
// that reached the engines sends its records, then exactly one final record (the summary
// after status 0, an error after status 1); the progress values of a pass count up from 0
// by one and stay below 100 until the closing 100. `names_are_plain`: the file names in
// the records hold no CR and no 0x01, so records can be told apart exactly.
void check_channel(const std::string& channel, int status, bool names_are_plain);

// The channel with the seconds of the summary left out.
std::string without_seconds(std::string channel);

// Engine settings that share even a small input among threads: chunks of a size from a
// short list (one byte, around a vector block, larger) or a multiple of it that makes at
// most about 40 chunks of `input_size` bytes, two to four threads, a vector level of the
// machine's, all chosen by `choice`.
detag::EngineSettings chunked_settings(unsigned char choice, std::size_t input_size);

// No temporary file of the converter is left in the working directory.
void check_no_temporary_files(const FreshDir& dir);

} // namespace fuzz
