// Shared by the fault tests: the old outputs that stand beside a run that must fail, the
// large document of the runs stopped halfway, the state of a folder, and the ways to start
// a run under a system fault and watch it.
#pragma once

#include "converter_paths.h"
#include "run_program.h"
#include "scratch_dir.h"
#include "stalled_run.h"

#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testing_support {

using Files = std::map<std::string, std::string>;

// Old outputs of doc.htm (pair, plain text, rebuilt document), to stand beside a run that
// must leave them untouched.
void write_old_outputs(const ScratchDir& dir);

// A tag, then a long line of text: few enough markers for a rebuild in the compact build.
inline const std::string big_line = "<br>" + std::string(4000, 'w') + "\r\n";
constexpr std::size_t big_document_markers = 4096;

// The document of the runs that are stopped halfway, 16 MB: big_document_markers big_lines.
const std::string& big_document();

// Every file below `dir` with its bytes, but for one large file.
Files files_except(const std::string& dir, const std::string& name);

// Each directory entry with its inode, size and time of last change: a file that was
// replaced, written or truncated shows a change without its bytes being compared.
Files snapshot(const std::string& dir);

// In the child: standard error into the file `path`, for a run watched as it goes.
std::function<void()> errors_to(const std::string& path);

// `name` in `dir` made a symbolic link to `target`, in place of what stood there.
void link_to(const ScratchDir& dir, const std::string& name, const std::string& target);

// Sets a run up to meet the system faults named in `faults` (see system_faults.cpp).
std::function<void()> with_faults(const std::string& faults);

// The channel's records on standard output ("g 1") of a run of big_document() up to its
// fourth progress update: each record is a write of its own, so the run stalls at a known
// point whatever the machine's speed (the console, not a terminal here, gathers its progress
// into few writes). `compact`: detagd's records.
std::string channel_until_stall(const std::string& option, bool compact);

// The runs of one build's converter (the parameter: "detag" or "detagd") in a scratch
// folder. Each fault file derives its own fixture, instantiated for both builds, each test
// named after its build.
class FaultRun : public ::testing::TestWithParam<std::string> {
protected:
    RunResult run(const std::vector<std::string>& args)
    {
        return run_program(converter_path(GetParam()), {dir.path(), args});
    }
    bool compact() const { return GetParam() == "detagd"; }

    // Starts the converter in the scratch folder without waiting for it.
    pid_t spawn(const std::vector<std::string>& args, const std::function<void()>& in_child = {})
    {
        return testing_support::spawn(converter_path(GetParam()), dir.path(), args, in_child);
    }

    ScratchDir dir;
};

inline std::string build_name(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

} // namespace testing_support
