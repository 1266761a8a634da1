/*
 * Has msgmerge merge a PO file with a template and returns the merged text. The template is
 * written into a new scratch folder, the child runs with its result and its error output going to
 * files there, and these are read into memory once it has ended. The folder is a local object of
 * merge_with_msgmerge, so it is removed on each return. Failures end as an empty optional.
 */
#include "msgmerge_run.h"

#include "messages.h"
#include "program_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// POSIX leaves it to the program to declare this; the child gets the same environment through it.
extern char** environ;

namespace detag::po {

namespace {

// A folder of its own for the template and msgmerge's files, removed with them.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so the pattern
        // must be a writable string; path_ stays empty when it fails.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/detag-po-XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder()
    {
        if (path_.empty()) return;
        // rmdir removes only an empty folder, so every file made there must have been named
        // through file() first. A name whose file was not created does no harm here.
        for (const std::string& name : made_) ::unlink(file(name).c_str());
        ::rmdir(path_.c_str());
    }
    // A copy would remove the folder while the other object still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool made() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // The path of a file in the folder, which is removed with it.
    std::string file(const std::string& name)
    {
        if (std::find(made_.begin(), made_.end(), name) == made_.end()) made_.push_back(name);
        return path_ + "/" + name;
    }

private:
    std::string path_;
    std::vector<std::string> made_;
};

bool write_file(const std::string& path, std::string_view bytes)
{
    // O_EXCL refuses a file that already exists, and mode 0600 keeps the template to this user.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // write may take only part of the bytes; the loop goes on with the rest, and starts again when
    // a signal interrupted it.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Some file systems report a failed write only at close, so its result counts too.
    return ::close(fd) == 0;
}

// Runs msgmerge with these arguments, its output to /dev/null and its errors to `errors`;
// its exit status, or -1 with errno set when it could not be started.
int run_msgmerge(const std::vector<std::string>& args, const std::string& errors)
{
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which must stay unchanged until the spawn; the
    // list ends with a null pointer.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, "msgmerge", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        // posix_spawnp returns its error number instead of setting errno, where the caller looks
        // for it.
        errno = failed;
        return -1;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // A child ended by a signal gets 128 plus its number, as shells show it: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

std::optional<std::string> merge_with_msgmerge(const std::string& po_path, std::string_view template_text)
{
    ScratchFolder folder;
    if (!folder.made()) {
        report_error(std::string("cannot make a temporary folder for msgmerge: ") + std::strerror(errno));
        return std::nullopt;
    }
    // The three names are registered before the files exist, so that the destructor removes
    // whatever was made, even after a failure.
    const std::string pot = folder.file("template.pot"), merged = folder.file("merged.po"), errors = folder.file("errors");
    if (!write_file(pot, template_text)) {
        report_error("cannot write " + pot + ": " + std::strerror(errno));
        return std::nullopt;
    }
    // Fixed arguments, no shell; after "--" a name that begins with '-' is a name.
    const int status = run_msgmerge({"msgmerge", "--previous", "--quiet", "-o", merged, "--", po_path, pot}, errors);
    if (status < 0) {
        report_error(std::string("cannot run msgmerge: ") + std::strerror(errno) +
                     (errno == ENOENT ? " (update needs gettext's msgmerge: install gettext)" : ""));
        return std::nullopt;
    }
    // Read before the status is looked at, because the words are needed for the report; when they
    // cannot be read, the report goes out without them.
    std::optional<WholeFile> said = cli::read_input(errors);
    if (status != 0) {
        std::string text = said ? said->bytes : std::string();
        report_error("msgmerge could not merge " + shown_name(po_path) + " (exit status " + std::to_string(status) +
                     "): nothing written");
        // One report for each line that is not empty: "a\n\nb" gives two.
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            if (end > start) report_error("msgmerge said: " + text.substr(start, end - start));
            start = end + 1;
        }
        return std::nullopt;
    }
    // The text must be in memory before this function returns, since the folder goes then.
    std::optional<WholeFile> result = cli::read_input(merged);
    if (!result) return std::nullopt;
    return std::move(result->bytes);
}

} // namespace detag::po
