/*
 * Gives the fault tests their documents and old outputs, pictures of a folder to compare before
 * and after a run, and hooks for the child process. The hooks change nothing when they are made:
 * each returns a closure holding its own copy of the argument, which acts when it is called.
 */
#include "fault_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

void write_old_outputs(const ScratchDir& dir)
{
    dir.write("doc.ccc", "old code\r");
    // The escape ends at \x01 because "t" is no hex digit.
    dir.write("doc.ttt", "old \x01text");
    dir.write("doc.txt", "old plain");
    dir.write("doc.dtg", "old rebuilt");
}

const std::string& big_document()
{
    // Built on the first call and then shared: 4096 lines of 4006 bytes, 16,408,576 in all.
    static const std::string doc = [] {
        std::string lines;
        lines.reserve(big_line.size() * big_document_markers);
        for (std::size_t i = 0; i < big_document_markers; ++i) lines += big_line;
        return lines;
    }();
    return doc;
}

Files files_except(const std::string& dir, const std::string& name)
{
    Files files = list_files(dir);
    files.erase(name);
    return files;
}

Files snapshot(const std::string& dir)
{
    Files entries;
    std::error_code ec;
    // Subfolders are not entered, and an error ends the walk without throwing, leaving the entries
    // read so far.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        // A link is recorded itself, not its target.
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        entries[it->path().filename()] = std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                                         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    }
    return entries;
}

std::function<void()> errors_to(const std::string& path)
{
    return [path] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    };
}

void link_to(const ScratchDir& dir, const std::string& name, const std::string& target)
{
    ::unlink((dir / name).c_str());
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(::symlink(target.c_str(), (dir / name).c_str()), 0) << name;
}

std::function<void()> with_faults(const std::string& faults)
{
    return [faults] {
        ::setenv("LD_PRELOAD", SYSTEM_FAULTS_LIB, 1);
        ::setenv("SYSTEM_FAULTS", faults.c_str(), 1);
    };
}

std::string channel_until_stall(const std::string& option, bool compact)
{
    const std::string updates = "0\r0\r1\r2\r3\r";
    // The marker count has no \r after it: "...\r4096Reading code: doc.ccc\r".
    if (option == "u")
        return (compact ? "" : "0\r") + std::string("Searching for smileys...\r") + std::to_string(big_document_markers) +
               "Reading code: doc.ccc\rReading text: doc.ttt\rUnDETAGing file: doc.htm\rCreating file: doc.dtg\r" + updates;
    std::string created = option == "h" ? "Creating: doc.ccc\rCreating: doc.ttt\r" : "Creating: doc.txt\r";
    return "Reading: doc.htm\r" + created + "Detaging HTML doc.htm\r" + updates;
}

} // namespace testing_support
