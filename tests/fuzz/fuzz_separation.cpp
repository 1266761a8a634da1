// The separation on random documents and markup characters. The input is a mode byte
// (bits 0-1: IPF, HTML or custom; bit 2: plain text), the custom on- and off-characters,
// a byte that chooses how the document is cut into blocks, then the document.
//
// Checked: the scanner at every vector level of the machine, fed in blocks, writes exactly
// what a byte-at-a-time reading of the classification rules writes, ends in the same state
// from each start state, and warns exactly when that reading says the pair will not
// rebuild the document, also when the document is scanned in pieces whose facts are joined
// afterwards; the converter run on the same document writes the same files, once in one
// pass and once cut into chunks that several threads scan (chunk size, threads and vector
// level chosen by the input), with the same progress records and warnings; and, for the
// pair, rebuilding it gives the document back whenever the separation did not warn, and
// never gives it back when it did.
#include "byte_io.h"
#include "detag/engine.h"
#include "fuzz_support.h"
#include "reference_rules.h"
#include "scanner.h"

#include <cstdint>
#include <random>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

namespace {

struct Markup {
    unsigned char on, on2, off;
    char letter; // the option letter for code/text pair mode
};

using reference::Separated;

detag::Markup markup_chars(const Markup& m) { return {m.on, m.on2, m.off}; }

// A writer whose bytes land in memory.
class MemoryWriter {
public:
    MemoryWriter() : fd_(::memfd_create("out", MFD_CLOEXEC)) { writer.attach(fd_); }
    ~MemoryWriter() { ::close(fd_); }
    std::string bytes()
    {
        writer.flush();
        std::string all(static_cast<std::size_t>(::lseek(fd_, 0, SEEK_END)), '\0');
        fuzz::check(::pread(fd_, all.data(), all.size(), 0) == static_cast<ssize_t>(all.size()), "memfd read");
        return all;
    }
    detag::ByteWriter writer;

private:
    int fd_;
};

// Scans [begin, end) in blocks of the sizes that `random` gives, or whole.
void scan_in_blocks(detag::Scanner& scanner, const unsigned char* p, const unsigned char* end, bool whole,
                    std::minstd_rand& random)
{
    while (p < end) {
        std::size_t block = whole ? static_cast<std::size_t>(end - p) : 1 + random() % 100;
        std::size_t n = std::min<std::size_t>(block, static_cast<std::size_t>(end - p));
        scanner.scan(p, p + n);
        p += n;
    }
}

void check_scanner(const std::string& doc, const Markup& m, bool pair, unsigned char cut, const Separated& expected)
{
    const detag::ScanChars chars{m.on, m.on2, m.off};
    const auto* begin = reinterpret_cast<const unsigned char*>(doc.data());
    const auto* end = begin + doc.size();
    for (detag::VectorLevel level : detag::machine_vector_levels()) {
        detag::engine_settings().vector_level = level;
        const std::string at = std::string(" at level ") + detag::vector_level_name(level).data();
        MemoryWriter text, code;
        detag::Scanner scanner(chars, text.writer, pair ? &code.writer : nullptr);
        scanner.list_flagged_pieces();
        std::minstd_rand random(cut + 1u);
        scan_in_blocks(scanner, begin, end, cut % 2, random);
        fuzz::check(text.bytes() == expected.text, "scanner text differs" + at);
        fuzz::check(code.bytes() == expected.code, "scanner code differs" + at);
        fuzz::check(static_cast<int>(scanner.state()) == expected.state, "scanner ends in another state" + at);
        if (pair) fuzz::check(scanner.pair_rebuilds_exactly() != expected.warns, "scanner facts differ" + at);

        detag::Scanner::State ends[3];
        detag::Scanner::end_states(begin, doc.size(), chars, ends);
        for (int start = 0; start < 3; ++start)
            fuzz::check(static_cast<int>(ends[start]) == reference::separate(doc, markup_chars(m), pair, start).state, "end state differs" + at);

        // The document in three ranges, each scanned from the state the one before ended in,
        // their facts joined afterwards.
        if (!pair) continue;
        const std::size_t cut1 = random() % (doc.size() + 1), cut2 = cut1 + random() % (doc.size() - cut1 + 1);
        detag::ScanFacts facts = detag::ScanFacts::document_start();
        detag::Scanner::State state = detag::Scanner::State::text;
        MemoryWriter pieces_text, pieces_code;
        for (auto [from, to] : {std::pair{begin, begin + cut1}, {begin + cut1, begin + cut2}, {begin + cut2, end}}) {
            detag::Scanner range(chars, pieces_text.writer, &pieces_code.writer, state, from - begin);
            range.list_flagged_pieces();
            scan_in_blocks(range, from, to, cut % 4 < 2, random);
            facts = facts.then(range.facts());
            state = range.state();
        }
        fuzz::check(pieces_text.bytes() == expected.text && pieces_code.bytes() == expected.code,
                    "ranges give other bytes" + at);
        fuzz::check(facts.pair_rebuilds_exactly(state == detag::Scanner::State::text) != expected.warns,
                    "joined facts differ" + at);
        fuzz::check(facts.flagged.starts == scanner.facts().flagged.starts &&
                        facts.flagged.overflowed == scanner.facts().flagged.overflowed,
                    "joined ranges list other flagged pieces" + at);
    }
}

std::string char_arg(unsigned char c) { return c == 0 ? std::string() : std::string(1, static_cast<char>(c)); }

bool is_option_letter(unsigned char c)
{
    return std::string_view("IiHhCcug").find(static_cast<char>(c)) != std::string_view::npos;
}

// What a separation and the rebuild of its pair sent on the channel.
struct Channels {
    std::string separation, rebuild;
};

// Separates and rebuilds through the converter itself, with the engine settings in force.
Channels check_round_trip(const std::string& doc, const Markup& m, bool pair, const Separated& expected)
{
    Channels channels;
    fuzz::FreshDir dir;
    fuzz::write_file("doc.src", doc);
    std::string letter(1, pair ? m.letter : static_cast<char>(m.letter - 'a' + 'A'));
    std::vector<std::string> args{"doc.src", letter};
    if (m.letter == 'c') {
        args.push_back(char_arg(m.on));
        args.push_back(char_arg(m.off));
    }
    args.insert(args.end(), {"g", fuzz::channel_arg});
    int status = fuzz::run_converter(args);
    channels.separation = fuzz::take_channel();
    fuzz::check_channel(channels.separation, status, true);
    fuzz::check(status == 0, "separation failed");

    std::string text, code;
    fuzz::read_file(pair ? "doc.ttt" : "doc.txt", text);
    fuzz::check(text == expected.text, "text file differs");
    fuzz::check(fuzz::read_file("doc.ccc", code) == pair && code == expected.code, "code file differs");
    fuzz::check_no_temporary_files(dir);
    if (!pair) return channels;

    bool warned = channels.separation.find("\rDETAG Warning: doc.ttt will not rebuild doc.src exactly\r") != std::string::npos;
    fuzz::check(warned == expected.warns, "the warning differs from the byte-at-a-time reading");
    status = fuzz::run_converter({"doc.src", "u", "g", fuzz::channel_arg});
    channels.rebuild = fuzz::take_channel();
    fuzz::check_channel(channels.rebuild, status, true);
    std::string rebuilt;
    bool made = fuzz::read_file("doc.dtg", rebuilt);
    fuzz::check(made == (status == 0), "a rebuilt document exactly when the rebuild succeeds");
    if (!warned) fuzz::check(made && rebuilt == doc, "no warning, yet the pair does not rebuild the document");
    else fuzz::check(!made || rebuilt != doc, "a warning, yet the pair rebuilds the document");
    fuzz::check_no_temporary_files(dir);
    return channels;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::set_up_process();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4) return -1;
    const Markup kinds[] = {{':', '&', '.', 'i'}, {'<', '<', '>', 'h'}, {data[1], data[1], data[2], 'c'}};
    const Markup& markup = kinds[std::min(data[0] & 3, 2)];
    const bool pair = (data[0] & 4) == 0;
    const std::string doc(reinterpret_cast<const char*>(data) + 4, size - 4);

    Separated expected = reference::separate(doc, markup_chars(markup), pair);
    check_scanner(doc, markup, pair, data[3], expected);
    // A custom character that is an option letter also acts as that option: another run.
    if (markup.letter == 'c' && (is_option_letter(markup.on) || is_option_letter(markup.off))) return 0;
    detag::EngineSettings& settings = detag::engine_settings();
    settings = detag::machine_engine_settings();
    settings.threads = 1;
    const Channels one_pass = check_round_trip(doc, markup, pair, expected);
    settings = fuzz::chunked_settings(data[3], doc.size());
    const Channels chunked = check_round_trip(doc, markup, pair, expected);
    fuzz::check(fuzz::without_seconds(chunked.separation) == fuzz::without_seconds(one_pass.separation),
                "the chunked separation reports otherwise");
    fuzz::check(fuzz::without_seconds(chunked.rebuild) == fuzz::without_seconds(one_pass.rebuild),
                "the chunked rebuild reports otherwise");
    return 0;
}
