/*
 * Creates and removes scratch folders, moves whole files between disk and strings, and turns a
 * folder tree into a map that can be compared. Making a folder, reading and writing throw on
 * failure, while removal and the directory walks go by error codes and carry on or stop quietly.
 * Neither walk descends through a symbolic link, so both stay inside the tree they were given.
 */
#include "scratch_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

namespace {

// Gives the owner every right on `dir` and the folders below it, so that a test that made
// one read-only does not keep its contents from being removed.
void make_removable(const fs::path& dir)
{
    std::error_code ec;
    // Comes before the iterator, since a folder without read permission could not be opened to
    // reach those below it.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        // Changing permissions follows links, so a linked folder is left out to keep its target
        // unchanged.
        if (it->is_directory(kind) && !it->is_symlink(kind)) make_removable(it->path());
    }
}

// The prefix comes before the kind, so a link in a folder is listed as "sub/link:name". An empty
// folder leaves no entry.
void collect_files(const fs::path& dir, const std::string& prefix, std::map<std::string, std::string>& files)
{
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code status_error;
        const fs::file_status status = it->symlink_status(status_error);
        if (status_error) continue;
        if (fs::is_symlink(status)) {
            std::error_code link_error;
            files[prefix + "link:" + name] = fs::read_symlink(it->path(), link_error).string();
        } else if (fs::is_directory(status)) {
            collect_files(it->path(), prefix + name + "/", files);
        } else if (fs::is_regular_file(status)) {
            files[prefix + name] = read_file(it->path().string());
        } else {
            // Listed by name only, because opening a FIFO to read it could block.
            files[prefix + "special:" + name] = "";
        }
    }
}

} // namespace

std::string make_temp_dir()
{
    std::string pattern = (fs::temp_directory_path() / "detag-test-XXXXXX").string();
    // mkdtemp overwrites the six X in place, so pattern holds the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

void remove_tree(const std::string& path)
{
    std::error_code ec;
    // Looks at the path itself, so that for a link only the link is removed and its target keeps
    // its permissions.
    if (fs::is_directory(fs::symlink_status(path, ec))) make_removable(path);
    fs::remove_all(path, ec);
}

void write_file(const std::string& path, const std::string& bytes)
{
    const fs::path parent = fs::path(path).parent_path();
    std::error_code ec;
    // An error here is not reported by itself: the file then fails to open and the check below
    // throws.
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    // An empty file inserts nothing and sets the fail bit of bytes, but str() still returns the
    // empty string.
    bytes << file.rdbuf();
    return bytes.str();
}

std::map<std::string, std::string> list_files(const std::string& dir)
{
    std::map<std::string, std::string> files;
    collect_files(dir, "", files);
    return files;
}

} // namespace testing_support
