// The reassembly on random pairs. The first two bytes of the input give the length of the
// text file (modulo what is left); the rest is the text file, then the code file.
//
// Checked: every pair is rebuilt or refused and the run ends; the rebuilt document, or
// the refusal, is exactly that of the byte-at-a-time reading of the pair rules; a refused run
// leaves the old rebuilt document as it was; the summary counts Lt + Lc - markers. All of
// it once in one pass and once with the pair shared among threads by small ranges (chunk
// size and threads chosen by the input), which must also report the same.
#include "fuzz_support.h"
#include "reference_rules.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

// Rebuilds the pair with the engine settings in force; returns what went on the channel.
std::string check_rebuild(const std::string& text, const std::string& code, const std::optional<std::string>& expected)
{
    fuzz::FreshDir dir;
    fuzz::write_file("doc.ttt", text);
    fuzz::write_file("doc.ccc", code);
    fuzz::write_file("doc.dtg", "old");
    const int status = fuzz::run_converter({"doc.htm", "u", "g", fuzz::channel_arg});
    const std::string channel = fuzz::take_channel();
    fuzz::check_channel(channel, status, true);
    fuzz::check_no_temporary_files(dir);

    std::string rebuilt;
    fuzz::read_file("doc.dtg", rebuilt);
    if (!expected) {
        fuzz::check(status == 1, "a pair that does not come out even was rebuilt");
        fuzz::check(channel.ends_with("\rDETAG Error: UnDETAG data files do not match\r\x01"), "another refusal");
        fuzz::check(rebuilt == "old", "a refused rebuild touched the old document");
        return channel;
    }
    fuzz::check(status == 0, "a pair that comes out even was refused");
    fuzz::check(rebuilt == *expected, "the rebuilt document differs");
    const auto counted = text.size() + code.size() - static_cast<std::size_t>(std::ranges::count(text, '\x01'));
    fuzz::check(channel.find("\r" + std::to_string(counted) + " bytes in ") != std::string::npos, "summary count");
    return channel;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::set_up_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) return -1;
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t text_size = (data[0] | data[1] << 8) % (rest.size() + 1);
    const std::string text = rest.substr(0, text_size);
    const std::string code = rest.substr(text_size);
    const std::optional<std::string> expected = reference::rebuild(text, code);

    detag::EngineSettings& settings = detag::engine_settings();
    settings = detag::machine_engine_settings();
    settings.threads = 1;
    const std::string one_pass = check_rebuild(text, code, expected);
    if (rest.size() < 200) return 0; // a pass this short is never shared
    settings = fuzz::chunked_settings(static_cast<unsigned char>(data[0] + data[1]), rest.size());
    const std::string shared = check_rebuild(text, code, expected);
    fuzz::check(fuzz::without_seconds(shared) == fuzz::without_seconds(one_pass), "the shared rebuild reports otherwise");
    return 0;
}
