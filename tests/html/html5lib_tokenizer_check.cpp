// html5lib_tokenizer_check FILE.test...: runs html5lib tokenizer test files against the
// engine's HTML tokenizer and prints "N passed, M failed" for each, with the failures.
// Exit status 0 when every case of every file passes.
#include "html5lib_runner.h"

#include <algorithm>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: html5lib_tokenizer_check FILE.test...\n");
        return 2;
    }
    bool all_passed = true;
    for (int i = 1; i < argc; ++i) {
        const auto result = detag::html::testing::run_tokenizer_test_file(argv[i]);
        if (!result.error.empty()) {
            std::printf("%s: not run: %s\n", argv[i], result.error.c_str());
            all_passed = false;
            continue;
        }
        std::printf("%s: %d passed, %zu failed\n", argv[i], result.passed, result.failures.size());
        for (const auto& failure : result.failures) {
            std::printf("  FAILED %s\n", failure.name.c_str());
            std::string detail = failure.detail;
            for (std::size_t at = 0; at < detail.size();) {
                const std::size_t line_end = std::min(detail.find('\n', at), detail.size());
                std::printf("    %.*s\n", static_cast<int>(line_end - at), detail.data() + at);
                at = line_end + 1;
            }
        }
        all_passed = all_passed && result.failures.empty();
    }
    return all_passed ? 0 : 1;
}
