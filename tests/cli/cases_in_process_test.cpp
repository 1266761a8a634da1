// Runs every case file of cases/ inside this process, through the converter's entry point,
// at each vector level this machine has, with one thread and with several (set through the
// engine settings; the several-thread runs cut even these small files into many chunks).
// Every path of the engines must give the bytes that the case expects. The cases that
// rebuild a pair too small to be shared by those runs run once more at each level with it
// shared among threads; such a rebuild reports its progress per range, so that run is
// compared in everything but the progress updates. CASE_BUILD names the build whose engine is linked in.
// DETAG_TEST_ONE_THREAD, when set, leaves out the runs with several threads (an emulator
// that cannot start threads, tools/arm64_cases.sh).
#include "case_check.h"
#include "case_file.h"
#include "detag/engine.h"
#include "in_process_run.h"
#include "scratch_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// The machine's settings at `level` with `threads` threads that share every file, cut
// into chunks of a few bytes (with one thread, every file is one pass).
detag::EngineSettings tiny_chunks(detag::VectorLevel level, unsigned threads)
{
    detag::EngineSettings settings = detag::machine_engine_settings();
    settings.vector_level = level;
    settings.threads = threads;
    settings.threads_by_load = false; // these threads, whatever the machine's load
    settings.chunk_size = 5;
    settings.parallel_from = 1;
    return settings;
}

// Runs the case in a fresh folder with the engine settings in force and checks what it left.
void check_case(const CliCase& c, CaseCompare compare = CaseCompare::everything)
{
    const std::string dir = make_temp_dir();
    prepare_case(c, dir);
    expect_case_result(c, run_in_process(dir, CASE_BUILD, c.args), dir, compare);
    remove_tree(dir);
}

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
            detag::engine_settings() = tiny_chunks(level, threads);
            check_case(c);
        }
    }
}

// Whether the case may rebuild: the converter reads each option by its first byte, and only
// 'u' chooses the rebuild. A case that chooses another mode after it runs once more too,
// at no loss.
bool may_rebuild(const CliCase& c)
{
    return c.args.size() > 1 &&
           std::any_of(c.args.begin() + 1, c.args.end(), [](const std::string& arg) { return arg.starts_with('u'); });
}

// The bytes of the case's text and code files (no case holds more than one pair).
std::int64_t pair_bytes(const CliCase& c)
{
    std::int64_t bytes = 0;
    for (const auto& [name, content] : c.inputs)
        if (name.ends_with(".ttt") || name.ends_with(".ccc")) bytes += static_cast<std::int64_t>(content.size());
    return bytes;
}

// The cases that may rebuild a pair too small to be shared by the runs above.
std::vector<std::string> small_rebuild_cases()
{
    std::vector<std::string> names;
    for (const std::string& name : list_cases(CLI_CASES_DIR)) {
        const CliCase c = read_case(std::string(CLI_CASES_DIR) + "/" + name, CASE_BUILD);
        if ((c.only.empty() || c.only == CASE_BUILD) && may_rebuild(c) &&
            pair_bytes(c) < detag::machine_engine_settings().shared_rebuild_from)
            names.push_back(name);
    }
    return names;
}

class SharedRebuildCase : public InProcessCase {};

TEST_P(SharedRebuildCase, SameBytesWithEveryPairShared)
{
    if (std::getenv("DETAG_TEST_ONE_THREAD") != nullptr) GTEST_SKIP() << "runs with several threads only";
    const CliCase c = read_case(std::string(CLI_CASES_DIR) + "/" + GetParam(), CASE_BUILD);
    for (detag::VectorLevel level : detag::machine_vector_levels()) {
        SCOPED_TRACE(std::string(detag::vector_level_name(level)) + ", 3 threads, every pair shared");
        detag::engine_settings() = tiny_chunks(level, 3);
        detag::engine_settings().shared_rebuild_from = 1;
        check_case(c, CaseCompare::apart_from_progress_updates);
    }
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info)
{
    std::string name = info.param.substr(0, info.param.size() - 5);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(CaseFiles, InProcessCase, ::testing::ValuesIn(list_cases(CLI_CASES_DIR)), case_name);
INSTANTIATE_TEST_SUITE_P(SmallRebuildCaseFiles, SharedRebuildCase, ::testing::ValuesIn(small_rebuild_cases()), case_name);

} // namespace
