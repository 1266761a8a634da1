// The html5lib tokenizer tests, one ctest test per .test file of the folder that the cache
// variable DETAG_HTML5LIB_TESTS names; skipped, with the reason, where it names none.
#include "html5lib_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path tokenizer_folder() { return fs::path(DETAG_HTML5LIB_TESTS) / "tokenizer"; }

std::vector<std::string> test_files()
{
    std::vector<std::string> names;
    std::error_code error;
    if (std::string(DETAG_HTML5LIB_TESTS).empty() || !fs::is_directory(tokenizer_folder(), error)) return names;
    for (const auto& entry : fs::directory_iterator(tokenizer_folder())) {
        if (entry.path().extension() == ".test") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Html5lib, TestsFound)
{
    if (std::string(DETAG_HTML5LIB_TESTS).empty()) {
        GTEST_SKIP() << "html5lib tokenizer tests skipped: no clone of html5lib-tests was found beside the "
                        "source tree; set the CMake cache variable DETAG_HTML5LIB_TESTS to one";
    }
    // A folder named but holding no test is a mistake, not a reason to skip.
    EXPECT_FALSE(test_files().empty()) << tokenizer_folder() << " holds no .test file";
}

class Html5libTokenizer : public testing::TestWithParam<std::string> {};

TEST_P(Html5libTokenizer, AllCasesPass)
{
    const fs::path file = tokenizer_folder() / (GetParam() + ".test");
    const auto result = detag::html::testing::run_tokenizer_test_file(file.string());
    ASSERT_EQ(result.error, "");
    for (const auto& failure : result.failures) ADD_FAILURE() << failure.name << "\n" << failure.detail;
    EXPECT_GT(result.passed, 0) << file;
    std::printf("%s: %d passed, %zu failed\n", file.c_str(), result.passed, result.failures.size());
}

INSTANTIATE_TEST_SUITE_P(File, Html5libTokenizer, testing::ValuesIn(test_files()),
                         [](const testing::TestParamInfo<std::string>& param) { return param.param; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Html5libTokenizer);

} // namespace
