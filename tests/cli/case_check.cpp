/*
 * Turns a case into the files of a folder and, after the run, compares the folder and the captured
 * output with the case. prepare_case must run before the program, and expect_case_result after it
 * on the same folder. Differences are recorded as non-fatal test failures, so one mismatch does
 * not hide the next.
 */
#include "case_check.h"

#include "progress_updates.h"
#include "scratch_files.h"

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace testing_support;

void prepare_case(const CliCase& c, const std::string& dir)
{
    for (const auto& [name, bytes] : c.inputs) {
        write_file(dir + "/" + name, bytes);
        auto mode = c.input_modes.find(name);
        fs::permissions(dir + "/" + name, fs::perms(mode == c.input_modes.end() ? 0644 : mode->second));
    }
    // Times are set after all the files are written, as writing a file would move its time again.
    for (const auto& [name, seconds] : c.mtimes) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        EXPECT_EQ(::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << name;
    }
}

void expect_case_result(const CliCase& c, const RunResult& result, const std::string& dir, CaseCompare compare)
{
    const bool updates = compare == CaseCompare::everything;
    // The same filter goes over both sides, so a case can keep its progress updates even when they
    // are not compared.
    auto out = [&](const std::string& bytes) { return visible(updates ? bytes : without_console_updates(bytes)); };
    auto channel = [&](const std::string& bytes) { return visible(updates ? bytes : without_channel_updates(bytes)); };
    EXPECT_EQ(result.status, c.exit_status);
    EXPECT_EQ(out(normalize_seconds(result.out)), out(c.out)) << "standard output";
    EXPECT_EQ(visible(result.err), visible(c.err)) << "standard error";
    EXPECT_EQ(channel(normalize_seconds(result.channel)), channel(c.channel)) << "channel";

    // Outputs overwrite inputs of the same name; an input that the case does not list as an output
    // must therefore be left with its old bytes.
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
    // symlink_status gives a link's own bits, not its target's, and with an error code it does not
    // throw for a missing file.
    for (const auto& [name, mode] : c.output_modes) {
        std::error_code ec;
        auto bits = static_cast<unsigned>(fs::symlink_status(dir + "/" + name, ec).permissions());
        EXPECT_EQ(octal(bits), octal(mode)) << "mode of " << name;
    }
}
