// Files and folders for tests: scratch folders, whole-file reads and writes, and a listing
// of everything a run left behind. Free of any test framework, so the fuzz targets use it too.
#pragma once

#include <map>
#include <string>

namespace testing_support {

// A new, empty folder under $TMPDIR (or /tmp).
std::string make_temp_dir();
void remove_tree(const std::string& path);
// Writes a file, making the folders on its path.
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);
// Every file below `dir` by relative name ("sub/name" inside folders), with its bytes; a
// symbolic link shows as "link:name" with its target.
std::map<std::string, std::string> list_files(const std::string& dir);

} // namespace testing_support
