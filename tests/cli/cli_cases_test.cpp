// Runs every case file of cases/ against both builds of the converter, in a fresh
// directory each, and compares every byte the run produces.
#include "case_check.h"
#include "case_file.h"
#include "converter_paths.h"
#include "run_program.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

struct CaseParam {
    std::string build;
    std::string file;
};

// GoogleTest finds this by name and uses it to show the parameter in its messages.
void PrintTo(const CaseParam& param, std::ostream* os) { *os << param.build << " " << param.file; }

class GoldenCase : public ::testing::TestWithParam<CaseParam> {};

TEST_P(GoldenCase, ProducesExactBytes)
{
    const CaseParam& param = GetParam();
    CliCase c = read_case(std::string(CLI_CASES_DIR) + "/" + param.file, param.build);
    // Skipped before the folder is made, so nothing is left to remove.
    if (!c.only.empty() && c.only != param.build) GTEST_SKIP() << "case for " << c.only << " only";

    std::string dir = make_temp_dir();
    prepare_case(c, dir);
    RunResult result = run_program(converter_path(param.build), {dir, c.args});
    expect_case_result(c, result, dir);
    remove_tree(dir);
}

// Each case file appears once per build, and the folder is listed when the tests are registered,
// so a new case file needs no change here.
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

INSTANTIATE_TEST_SUITE_P(CaseFiles, GoldenCase, ::testing::ValuesIn(all_cases()), case_name);
