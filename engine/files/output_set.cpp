/*
 * Gathers the output files of one run, lets them be filled by index in the order they were added,
 * and puts them in place together or not at all. A file whose creation failed keeps its slot, so
 * later indexes do not shift and failures() can still report it.
 */
#include "detag/commit.h"

#include "output_files.h"

#include <algorithm>
#include <deque>

namespace detag {

// A deque keeps each OutputFile where it was made: they can neither move nor be copied.
struct OutputSet::Files {
    std::deque<OutputFile> files;

    std::vector<OutputFile*> all()
    {
        std::vector<OutputFile*> list;
        for (OutputFile& file : files) list.push_back(&file);
        return list;
    }
};

OutputSet::OutputSet() : files_(std::make_unique<Files>()) {}

OutputSet::~OutputSet() = default;

bool OutputSet::add(const std::string& path, mode_t mode, KeepOld keep)
{
    return files_->files.emplace_back().create(path, mode, keep);
}

void OutputSet::write(std::size_t index, std::string_view bytes) { files_->files.at(index).out().put(bytes); }

bool OutputSet::commit(const LockWaitNote& on_wait)
{
    // all_of stops at the first file that cannot be flushed. A file whose create() failed has no
    // descriptor, so finish() is false for it too, and commit_all is not reached.
    const bool finished =
        std::all_of(files_->files.begin(), files_->files.end(), [](OutputFile& file) { return file.finish(); });
    return finished && commit_all(files_->all(), on_wait);
}

std::vector<std::string> OutputSet::failures() const
{
    std::vector<std::string> notes;
    for (const OutputFile& file : files_->files)
        if (file.has_failure()) notes.push_back(file.failure());
    return notes;
}

std::vector<std::pair<std::string, std::string>> OutputSet::kept() const
{
    std::vector<std::pair<std::string, std::string>> backups;
    for (const OutputFile& file : files_->files)
        if (!file.kept_as().empty()) backups.emplace_back(file.path(), file.kept_as());
    return backups;
}

} // namespace detag
