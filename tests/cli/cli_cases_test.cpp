// Runs every case file of cases/ against both builds of the converter, in a fresh
// directory each, and compares every byte the run produces.
#include "case_file.h"
#include "run_program.h"
#include "converter_paths.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

struct CaseParam {
    std::string build;
    std::string file;
};

void PrintTo(const CaseParam& param, std::ostream* os) { *os << param.build << " " << param.file; }

class CliCase_ : public ::testing::TestWithParam<CaseParam> {};

TEST_P(CliCase_, ProducesExactBytes)
{
    const CaseParam& param = GetParam();
    CliCase c = read_case(std::string(CLI_CASES_DIR) + "/" + param.file, param.build);
    if (!c.only.empty() && c.only != param.build) GTEST_SKIP() << "case for " << c.only << " only";

    std::string dir = make_temp_dir();
    for (const auto& [name, bytes] : c.inputs) {
        write_file(dir + "/" + name, bytes);
        auto mode = c.input_modes.find(name);
        fs::permissions(dir + "/" + name, fs::perms(mode == c.input_modes.end() ? 0644 : mode->second));
    }
    for (const auto& [name, seconds] : c.mtimes) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    }

    RunResult result = run_program(converter_path(param.build), {dir, c.args});

    EXPECT_EQ(result.status, c.exit_status);
    EXPECT_EQ(visible(normalize_seconds(result.out)), visible(c.out)) << "standard output";
    EXPECT_EQ(visible(result.err), visible(c.err)) << "standard error";
    EXPECT_EQ(visible(normalize_seconds(result.channel)), visible(c.channel)) << "channel";

    std::map<std::string, std::string> expected = c.inputs;
    for (const auto& [name, bytes] : c.outputs) expected[name] = bytes;
    std::map<std::string, std::string> left = list_files(dir);
    for (const auto& [name, bytes] : expected) {
        auto found = left.find(name);
        if (found == left.end()) {
            ADD_FAILURE() << "missing file " << name;
            continue;
        }
        EXPECT_EQ(visible(found->second), visible(bytes)) << "file " << name;
        left.erase(found);
    }
    for (const auto& [name, bytes] : left) ADD_FAILURE() << "unexpected file " << name;
    auto octal = [](unsigned bits) {
        char text[16];
        std::snprintf(text, sizeof text, "%04o", bits);
        return std::string(text);
    };
    for (const auto& [name, mode] : c.output_modes) {
        std::error_code ec;
        auto bits = static_cast<unsigned>(fs::symlink_status(dir + "/" + name, ec).permissions());
        EXPECT_EQ(octal(bits), octal(mode)) << "mode of " << name;
    }
    remove_tree(dir);
}

std::vector<CaseParam> all_cases()
{
    std::vector<CaseParam> params;
    for (const char* build : {"detag", "detagd"})
        for (const std::string& file : list_cases(CLI_CASES_DIR)) params.push_back({build, file});
    return params;
}

std::string case_name(const ::testing::TestParamInfo<CaseParam>& info)
{
    std::string name = info.param.build + "_" + info.param.file.substr(0, info.param.file.size() - 5);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Cases, CliCase_, ::testing::ValuesIn(all_cases()), case_name);
