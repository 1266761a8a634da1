// The separation on random documents and markup characters. The input is a mode byte
// (bits 0-1: IPF, HTML or custom; bit 2: plain text), the custom on- and off-characters,
// a byte that chooses how the document is cut into blocks, then the document.
//
// Checked: the scanner, fed in blocks, writes exactly what a byte-at-a-time reading of
// the classification rules writes; the converter run on the same document writes the same
// files; and, for the pair, rebuilding it gives the document back whenever the separation
// did not warn, and never gives it back when it did.
#include "byte_io.h"
#include "fuzz_support.h"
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

struct Separated {
    std::string text; // the text file, or the plain-text file
    std::string code; // the code file; empty in plain-text mode
    int state = 0;    // 0 text, 1 code, 2 quoted
};

// One byte at a time, by the rules as written: the first matching test decides.
Separated separate(const std::string& doc, const Markup& m, bool pair)
{
    Separated out;
    auto to_code = [&](char c) {
        if (pair) out.code += c;
    };
    for (char c : doc) {
        auto u = static_cast<unsigned char>(c);
        int test = u == m.on || u == m.on2 ? 1 : u == 0x22 || u == 0x27 ? 2 : u == m.off ? 3 : u == 0x0D ? 4 : 5;
        if (out.state == 0) {
            if (test == 1) {
                out.state = 1;
                to_code(c);
            } else {
                out.text += c;
            }
        } else if (test == 2) {
            out.state = out.state == 1 ? 2 : 1;
            to_code(c);
        } else if (test == 3 && out.state == 1) {
            out.state = 0;
            if (pair) {
                out.code += c;
                out.code += '\r';
                out.text += '\x01';
            }
        } else if (test == 4) {
            if (pair) {
                out.text += '\r';
                out.code += c;
            }
        } else {
            to_code(c);
        }
    }
    return out;
}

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

void check_scanner(const std::string& doc, const Markup& m, bool pair, unsigned char cut, const Separated& expected)
{
    MemoryWriter text, code;
    detag::Scanner scanner(m.on, m.on2, m.off, text.writer, pair ? &code.writer : nullptr);
    std::minstd_rand random(cut + 1u);
    const auto* p = reinterpret_cast<const unsigned char*>(doc.data());
    const auto* end = p + doc.size();
    while (p < end) {
        std::size_t block = cut % 2 ? doc.size() : 1 + random() % 16;
        std::size_t n = std::min<std::size_t>(block, static_cast<std::size_t>(end - p));
        scanner.scan(p, p + n);
        p += n;
    }
    fuzz::check(text.bytes() == expected.text, "scanner text differs");
    fuzz::check(code.bytes() == expected.code, "scanner code differs");
    fuzz::check(static_cast<int>(scanner.state()) == expected.state, "scanner ends in another state");
}

std::string char_arg(unsigned char c) { return c == 0 ? std::string() : std::string(1, static_cast<char>(c)); }

bool is_option_letter(unsigned char c)
{
    return std::string_view("IiHhCcug").find(static_cast<char>(c)) != std::string_view::npos;
}

// Separates and rebuilds through the converter itself.
void check_round_trip(const std::string& doc, const Markup& m, bool pair, const Separated& expected)
{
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
    std::string channel = fuzz::take_channel();
    fuzz::check_channel(channel, status, true);
    fuzz::check(status == 0, "separation failed");

    std::string text, code;
    fuzz::read_file(pair ? "doc.ttt" : "doc.txt", text);
    fuzz::check(text == expected.text, "text file differs");
    fuzz::check(fuzz::read_file("doc.ccc", code) == pair && code == expected.code, "code file differs");
    fuzz::check_no_temporary_files(dir);
    if (!pair) return;

    bool warned = channel.find("\rDETAG Warning: doc.ttt will not rebuild doc.src exactly\r") != std::string::npos;
    status = fuzz::run_converter({"doc.src", "u", "g", fuzz::channel_arg});
    fuzz::check_channel(fuzz::take_channel(), status, true);
    std::string rebuilt;
    bool made = fuzz::read_file("doc.dtg", rebuilt);
    fuzz::check(made == (status == 0), "a rebuilt document exactly when the rebuild succeeds");
    if (!warned) fuzz::check(made && rebuilt == doc, "no warning, yet the pair does not rebuild the document");
    else fuzz::check(!made || rebuilt != doc, "a warning, yet the pair rebuilds the document");
    fuzz::check_no_temporary_files(dir);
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

    Separated expected = separate(doc, markup, pair);
    check_scanner(doc, markup, pair, data[3], expected);
    // A custom character that is an option letter also acts as that option: another run.
    if (markup.letter == 'c' && (is_option_letter(markup.on) || is_option_letter(markup.off))) return 0;
    check_round_trip(doc, markup, pair, expected);
    return 0;
}
