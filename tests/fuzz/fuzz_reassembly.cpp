// The reassembly on random pairs. The first two bytes of the input give the length of the
// text file (modulo what is left); the rest is the text file, then the code file.
//
// Checked: every pair is rebuilt or refused and the run ends; the rebuilt document, or
// the refusal, is exactly that of a plain reading of the pair rules below (a pair whose
// pieces begin as no separation makes them is refused); a refused run
// leaves the old rebuilt document as it was; the summary counts Lt + Lc - markers. All of
// it once in one pass and once with the pair shared among threads by small ranges (chunk
// size and threads chosen by the input), which must also report the same.
#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace {

std::size_t count(const std::string& bytes, char c) { return static_cast<std::size_t>(std::ranges::count(bytes, c)); }

// The first bytes of the completed pieces: one byte, or IPF's ':' and '&', as a separation
// makes them; an empty piece counts for none.
struct PieceFirsts {
    std::string bytes;
    void add(const std::string& code, std::size_t from, std::size_t to)
    {
        if (to > from && bytes.find(code[from]) == std::string::npos) bytes += code[from];
    }
    bool as_a_separation_makes() const
    {
        return bytes.size() <= 1 || bytes.find_first_not_of(":&") == std::string::npos;
    }
};

// Every CR of the code file ends a piece: the text, with the next piece at each marker.
std::optional<std::string> interleave(const std::string& text, const std::string& code)
{
    PieceFirsts firsts;
    std::string out;
    std::size_t next = 0;
    for (char c : text) {
        if (c != '\x01') {
            out += c;
            continue;
        }
        std::size_t cr = code.find('\r', next);
        out.append(code, next, cr - next);
        firsts.add(code, next, cr);
        next = cr + 1;
    }
    if (!firsts.as_a_separation_makes()) return std::nullopt;
    return out;
}

// Pieces may hold CRs: the k CRs standing in the text right before a marker belong to its
// piece, which runs to its (k+1)-th CR. Code left at the end is a cut-off piece whose CRs
// are the last ones of the text. Refused when the files do not come out even so, or when the
// completed pieces begin as no separation makes them.
std::optional<std::string> interleave_with_crs(const std::string& text, const std::string& code)
{
    PieceFirsts firsts;
    std::string out;
    std::size_t next = 0;
    std::size_t held = 0; // CRs of the text since the last other byte or marker
    for (char c : text) {
        if (c == '\r') {
            ++held;
        } else if (c == '\x01') {
            std::size_t end = next;
            for (std::size_t k = 0; k <= held; ++k) {
                end = code.find('\r', end);
                if (end == std::string::npos) return std::nullopt;
                ++end;
            }
            out.append(code, next, end - 1 - next);
            firsts.add(code, next, end - 1);
            next = end;
            held = 0;
        } else {
            out.append(held, '\r');
            held = 0;
            out += c;
        }
    }
    const std::string rest = code.substr(next);
    const std::size_t rest_crs = count(rest, '\r');
    if (held < rest_crs || !firsts.as_a_separation_makes()) return std::nullopt;
    out.append(held - rest_crs, '\r');
    return out + rest;
}

std::optional<std::string> rebuild(const std::string& text, const std::string& code)
{
    if (count(code, '\r') == count(text, '\x01') && (code.empty() || code.back() == '\r'))
        return interleave(text, code);
    return interleave_with_crs(text, code);
}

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
    const std::size_t counted = text.size() + code.size() - count(text, '\x01');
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
    const std::optional<std::string> expected = rebuild(text, code);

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
