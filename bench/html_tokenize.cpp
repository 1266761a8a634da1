// The engine's HTML tokenizer on one document held in memory, for bench/html_tokens.sh:
//   html_tokenize [--decode | --bounds] FILE
// prints the tokens of each kind and the best speed of three runs in MB/s (MiB per second of
// the document's bytes); --decode also decodes every text, comment and attribute value;
// --bounds reads tags without their attributes, as the separation's check for text hidden in
// pieces reads the page.
//   html_tokenize --text FILE
// prints the decoded text of the document outside scripts, read as a browser that runs no
// scripts reads it, for bench/html_text_vs_html5lib.py.
#include "detag/html_tokens.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

using namespace detag::html;

namespace {

struct Counts {
    std::array<std::size_t, 6> tokens{};
    std::size_t decoded_bytes = 0;
};

Counts tokenize(std::string_view document, bool decode, bool bounds)
{
    Counts counts;
    TokenizerOptions options;
    options.attributes = !bounds;
    Tokenizer tokenizer(document, options);
    Token token;
    while (tokenizer.next(token)) {
        ++counts.tokens[static_cast<std::size_t>(token.kind)];
        if (!decode) continue;
        counts.decoded_bytes += decoded_text(document, token).size();
        for (const Attribute& a : token.attributes) counts.decoded_bytes += decoded_value(document, a).size();
    }
    return counts;
}

void print_text(std::string_view document)
{
    TokenizerOptions options;
    options.scripting = false;
    Tokenizer tokenizer(document, options);
    Token token;
    while (tokenizer.next(token)) {
        if (token.kind != TokenKind::text || token.text_state == TextState::script_data) continue;
        const std::string text = decoded_text(document, token);
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool decode = argc == 3 && std::string_view(argv[1]) == "--decode";
    const bool text = argc == 3 && std::string_view(argv[1]) == "--text";
    const bool bounds = argc == 3 && std::string_view(argv[1]) == "--bounds";
    if (argc != 2 && !decode && !text && !bounds) {
        std::fputs("usage: html_tokenize [--decode | --bounds | --text] FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[argc - 1], std::ios::binary | std::ios::ate);
    std::string document(in ? static_cast<std::size_t>(in.tellg()) : 0, '\0');
    if (!in || !in.seekg(0).read(document.data(), static_cast<std::streamsize>(document.size()))) {
        std::fprintf(stderr, "html_tokenize: cannot read %s\n", argv[argc - 1]);
        return 1;
    }
    if (text) {
        print_text(document);
        return 0;
    }
    double best = 1e30;
    Counts counts;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        counts = tokenize(document, decode, bounds);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const auto& t = counts.tokens;
    std::printf("%zu bytes: %zu text, %zu start tags, %zu end tags, %zu comments, %zu doctypes, %zu ignored%s\n",
                document.size(), t[4], t[1], t[2], t[3], t[0], t[5],
                decode ? ", all decoded" : bounds ? ", tags without attributes" : "");
    std::printf("%.3f s, %.0f MB/s\n", best, static_cast<double>(document.size()) / (1024.0 * 1024.0) / best);
    return 0;
}
