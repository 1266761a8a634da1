/*
 * Runs the converter inside the fuzzer's process and checks what it reports. A target calls
 * set_up_process once; it puts the write end of a pipe on channel_fd and keeps the read end for
 * take_channel. For each input it then makes a FreshDir, runs the converter there, and passes the
 * exit status and the drained channel text to check_channel. A failed check aborts the process.
 */
#include "fuzz_support.h"

#include "converter.h"
#include "scratch_files.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <regex>
#include <unistd.h>

namespace fuzz {

namespace {

int channel_read_end = -1;

bool all_digits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void check(bool ok, const std::string& what)
{
    if (ok) return;
    std::fprintf(stderr, "\nfuzz check failed: %s\n", what.c_str());
    std::abort();
}

// The old directory is opened before chdir, while "." still means that directory.
FreshDir::FreshDir() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    path_ = testing_support::make_temp_dir();
    check(::chdir(path_.c_str()) == 0, "no scratch folder");
}

FreshDir::~FreshDir()
{
    // Going back through the descriptor comes before the removal, so the process does not stand in
    // the folder being deleted.
    if (previous_ >= 0) {
        (void)::fchdir(previous_);
        ::close(previous_);
    }
    testing_support::remove_tree(path_);
}

// Dot files are listed too, which check_no_temporary_files needs to see names beginning with
// ".detag-".
std::vector<std::string> FreshDir::names() const
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(path_.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void write_file(const std::string& name, const std::string& bytes)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(file.good(), "cannot write " + name);
}

bool read_file(const std::string& name, std::string& bytes)
{
    std::ifstream file(name, std::ios::binary);
    if (!file) return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

void set_up_process()
{
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::close(devnull);
    int ends[2];
    check(::pipe2(ends, O_CLOEXEC) == 0, "no pipe");
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20); // far more than the records of one small run
    // dup2 does not copy the close-on-exec flag, so channel_fd stays open across an exec, unlike
    // the pipe's own two descriptors.
    check(::dup2(ends[1], channel_fd) == channel_fd, "no channel descriptor");
    ::close(ends[1]);
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    channel_read_end = ends[0];
}

int run_converter(const std::vector<std::string>& args)
{
    std::vector<const char*> argv{"detag"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    return detag::run_converter(static_cast<int>(args.size() + 1), argv.data());
}

// Cuts from the last marker to the end, final record's CR and 0x01 included: "100\r12 bytes in 3
// seconds\r\x01" becomes "100\r12".
std::string without_seconds(std::string channel)
{
    const std::size_t at = channel.rfind(" bytes in ");
    if (at != std::string::npos) channel.erase(at);
    return channel;
}

// `choice` is read as mixed digits: 57 gives unit 65 (57 % 10 = 7), 4 threads (2 + 5 % 3) and
// level 1 modulo the number of levels. With unit 1 and 4000 bytes the chunk size is 1 + 4000 / 40
// = 101, so 40 chunks.
detag::EngineSettings chunked_settings(unsigned char choice, std::size_t input_size)
{
    static constexpr std::size_t chunk_sizes[] = {1, 2, 3, 7, 13, 63, 64, 65, 200, 1000};
    const auto& levels = detag::machine_vector_levels();
    detag::EngineSettings settings = detag::machine_engine_settings();
    const std::size_t unit = chunk_sizes[choice % 10];
    settings.chunk_size = unit * (1 + input_size / (40 * unit));
    settings.threads = 2 + choice / 10 % 3;
    settings.threads_by_load = false;
    settings.vector_level = levels[choice / 30 % levels.size()];
    settings.parallel_from = 1;
    return settings;
}

// This process holds the write end open, so the pipe never reports its end; the non-blocking read
// fails once it is empty, and that ends the loop.
std::string take_channel()
{
    std::string bytes;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(channel_read_end, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<std::size_t>(n));
    return bytes;
}

std::vector<std::string> records(const std::string& channel)
{
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t cr; (cr = channel.find('\r', start)) != std::string::npos; start = cr + 1) {
        result.push_back(channel.substr(start, cr - start));
        // The 0x01 after a CR belongs to the record just added; stepping over it keeps it from
        // starting another record.
        if (cr + 1 < channel.size() && channel[cr + 1] == '\x01') {
            result.back() += '\x01';
            ++cr;
        }
    }
    return result;
}

void check_channel(const std::string& channel, int status, bool names_are_plain)
{
    check(status == 0 || status == 1, "exit status " + std::to_string(status));
    if (channel.empty()) {
        check(status == 1, "a successful run sent nothing"); // the usage screen sends nothing
        return;
    }
    check(channel.ends_with("\r\x01"), "the channel does not end with a final record");
    if (!names_are_plain) return;
    // find gives the first 0x01, so finding it in the last place proves there is just one.
    check(channel.find('\x01') == channel.size() - 1, "a byte 0x01 before the end of the channel");

    std::vector<std::string> list = records(channel);
    std::string final = list.back();
    final.pop_back();
    list.pop_back();
    if (status == 0) {
        static const std::regex summary("[0-9]+ bytes in [0-9]+ seconds");
        check(std::regex_match(final, summary), "summary " + final);
        check(!list.empty() && list.back() == "100", "no 100 before the summary");
        list.pop_back();
    } else {
        check(final.starts_with("DETAG Error: "), "final record " + final);
    }
    // Starting at -1 makes 0 the first value allowed; a later 0 starts a new pass. So 0, 1, 2, 0,
    // 1 passes and 0, 2 fails. Longer digit strings count as 100 without a call to std::stol,
    // which could overflow, and the check then rejects them; "07" fails because it is not written
    // as "7".
    long previous = -1;
    for (const std::string& record : list) {
        check(!record.empty(), "an empty record");
        if (!all_digits(record)) continue;
        long value = record.size() <= 2 ? std::stol(record) : 100;
        check(record == std::to_string(value) && value <= 99 && (value == 0 || value == previous + 1),
              "progress " + record + " after " + std::to_string(previous));
        previous = value;
    }
}

void check_no_temporary_files(const FreshDir& dir)
{
    for (const std::string& name : dir.names())
        check(!name.starts_with(".detag-"), "temporary file left: " + name);
}

} // namespace fuzz
