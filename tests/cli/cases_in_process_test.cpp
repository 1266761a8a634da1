// Runs every case file of cases/ inside this process, through the converter's entry point,
// at each vector level this machine has, with one thread and with several (set through the
// engine settings; the several-thread runs cut even these small files into many chunks).
// Every path of the engines must give the bytes that the case expects. CASE_BUILD names
// the build whose engine is linked in. DETAG_TEST_ONE_THREAD, when set, leaves out the runs
// with several threads (an emulator that cannot start threads, tools/arm64_cases.sh).
#include "case_check.h"
#include "case_file.h"
#include "detag/engine.h"
#include "in_process_run.h"
#include "scratch_files.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

class InProcessCase : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override { detag::engine_settings() = detag::machine_engine_settings(); }
};

TEST_P(InProcessCase, SameBytesOnEveryPath)
{
    const CliCase c = read_case(std::string(CLI_CASES_DIR) + "/" + GetParam(), CASE_BUILD);
    if (!c.only.empty() && c.only != CASE_BUILD) GTEST_SKIP() << "case for " << c.only << " only";
    const bool one_thread = std::getenv("DETAG_TEST_ONE_THREAD") != nullptr;
    for (detag::VectorLevel level : detag::machine_vector_levels()) {
        for (unsigned threads : {1u, 3u}) {
            if (threads > 1 && one_thread) continue;
            SCOPED_TRACE(std::string(detag::vector_level_name(level)) + ", " + std::to_string(threads) + " threads");
            detag::EngineSettings& settings = detag::engine_settings();
            settings = detag::machine_engine_settings();
            settings.vector_level = level;
            settings.threads = threads;
            settings.chunk_size = 5;
            settings.parallel_from = 1;

            const std::string dir = make_temp_dir();
            prepare_case(c, dir);
            expect_case_result(c, run_in_process(dir, CASE_BUILD, c.args), dir);
            remove_tree(dir);
        }
    }
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param.substr(0, info.param.size() - 5);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, InProcessCase, ::testing::ValuesIn(list_cases(CLI_CASES_DIR)), case_name);

} // namespace
