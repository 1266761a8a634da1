// The option scan on random argument lists. The input is split at 0x00 bytes into the
// arguments after the program name; the source path is kept inside a fresh folder that
// holds a small document and its pair. Any run must end with status 0 or 1, leave no
// temporary file, and send a well-formed channel exactly when the scan chose it.
#include "build_settings.h"
#include "fuzz_support.h"
#include "options.h"
#include "run_state.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>

namespace {

std::vector<std::string> split_arguments(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back() += static_cast<char>(data[i]);
    }
    return args;
}

// A `g` may name any descriptor: those of the fuzzer itself become a number that is not
// open, so that only the channel, /dev/null and closed numbers receive records. A number
// begins with a blank, a sign or a digit, so the rewrite changes no option letter.
void keep_channel_inside(std::vector<std::string>& args)
{
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
        if (args[i].empty() || args[i][0] != 'g') continue;
        long long handle = detag::BuildSettings::channel_handle(detag::parse_handle_number(args[i + 1].c_str()));
        bool ours = handle == 0 || handle == 1 || handle == fuzz::channel_fd;
        if (!ours && handle >= 0 && handle <= INT32_MAX && ::fcntl(static_cast<int>(handle), F_GETFD) != -1)
            args[i + 1] = "-1";
    }
}

// Whether the option scan, given these arguments, sends the reports to the fuzzer's channel.
bool channel_chosen(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args.size() > 7 || args[0].size() < 3) return false;
    if (detag::BuildSettings::max_source_path != 0 && args[0].size() > detag::BuildSettings::max_source_path)
        return false;
    std::vector<const char*> argv{"detag"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    detag::RunState run;
    if (!detag::scan_options(run, static_cast<int>(argv.size()), argv.data())) return false;
    return run.gui_on == 1 && run.gui_h == fuzz::channel_fd;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::set_up_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> args = split_arguments(data, size);
    if (args.size() > 9) return -1; // the usage screen, whatever the arguments
    std::replace(args[0].begin(), args[0].end(), '/', '_'); // the source stays in the folder
    keep_channel_inside(args);

    fuzz::FreshDir dir;
    fuzz::write_file("doc.htm", "a<b class=\"x'y\">c :p.d&amp.\r\n<i\r\n>e");
    fuzz::write_file("doc.ttt", "a\x01" "c :p.d&amp.\r\n\r\x01" "e");
    fuzz::write_file("doc.ccc", "<b class=\"x'y\">\r<i\r\n>\r");
    int status = fuzz::run_converter(args);
    std::string channel = fuzz::take_channel();
    if (channel_chosen(args)) {
        bool names_are_plain = args[0].find_first_of("\r\x01") == std::string::npos;
        fuzz::check_channel(channel, status, names_are_plain);
    } else {
        fuzz::check(status == 0 || status == 1, "exit status " + std::to_string(status));
        fuzz::check(channel.empty(), "records on a channel that was not chosen");
    }
    fuzz::check_no_temporary_files(dir);
    return 0;
}
