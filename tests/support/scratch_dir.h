// A temporary directory for one test, removed with everything in it afterwards.
#pragma once

#include "run_program.h"

#include <string>

// Ties a new folder to the lifetime of the object, so that whatever a test wrote below path_ goes
// when the object does; copying is deleted because two owners would each remove the same tree.
class ScratchDir {
public:
    ScratchDir() : path_(testing_support::make_temp_dir()) {}
    ~ScratchDir() { testing_support::remove_tree(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const { testing_support::write_file(*this / name, bytes); }
    std::string read(const std::string& name) const { return testing_support::read_file(*this / name); }

private:
    std::string path_;
};
