/*
 * Builds each output as a temporary file beside its target and renames it over the target when it
 * is complete. An OutputFile goes through create, writing, finish and commit, and discard undoes
 * what was done before a commit. The table of temporary names is shared with the signal handler,
 * which unlinks those still listed before the process ends.
 */
#include "output_files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace detag {

namespace {

// Temporary files of this run, for the signal handler: plain C strings it may unlink.
constexpr int max_temp_files = 4;
char* volatile temp_files[max_temp_files];

// Returns -1 when all slots are taken, a value that forget_temp accepts.
int remember_temp(const std::string& path)
{
    for (int i = 0; i < max_temp_files; ++i) {
        if (temp_files[i] == nullptr) {
            temp_files[i] = ::strdup(path.c_str());
            return i;
        }
    }
    return -1;
}

void forget_temp(int slot)
{
    if (slot < 0) return;
    char* path = temp_files[slot];
    // The slot is cleared before the name is freed, so a signal between the two cannot make the
    // handler read freed memory.
    temp_files[slot] = nullptr;
    std::free(path);
}

// Restoring the default action and raising the signal again lets the parent see a death by that
// signal rather than a normal exit.
extern "C" void remove_temps_and_die(int sig)
{
    for (int i = 0; i < max_temp_files; ++i) {
        if (char* path = temp_files[i]) ::unlink(path);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Holds back the signals that end a run, for as long as it lives.
class SignalBlock {
public:
    SignalBlock()
    {
        sigset_t block;
        sigemptyset(&block);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
        ::sigprocmask(SIG_BLOCK, &block, &old_);
    }
    // Puts the saved mask back instead of unblocking, so signals that were blocked before stay
    // blocked.
    ~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t old_;
};

mode_t new_file_mode()
{
    static const mode_t mode = [] {
        // The umask can be read only by setting it, hence the second call that restores it. A mask
        // of 022 gives mode 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

std::string folder_of(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return path.substr(0, slash + 1);
}

} // namespace

std::string make_file_name(const std::string& source, std::string_view ext)
{
    // A source name shorter than three characters leaves the extension alone: "ab" with "ttt"
    // gives "ttt".
    std::string name = source.substr(0, source.size() >= 3 ? source.size() - 3 : 0);
    name += ext;
    return name;
}

void set_normal_attributes(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if ((st.st_mode & (S_IRUSR | S_IWUSR)) != (S_IRUSR | S_IWUSR))
        (void)::chmod(path.c_str(), st.st_mode | S_IRUSR | S_IWUSR);
}

void install_cleanup_handlers()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        // A signal ignored from the start (nohup, a background job) stays ignored.
        if (::sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = remove_temps_and_die;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

bool OutputFile::create(const std::string& path)
{
    // Drops what an earlier create left, so the object can be used again.
    discard();
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;

    // The target's own folder is used because rename cannot cross file systems.
    std::string temp = folder_of(path) + ".detag-XXXXXX";
    int fd;
    {
        SignalBlock block; // the name is recorded before a signal can end the run
        fd = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd >= 0) slot_ = remember_temp(temp);
    }
    if (fd < 0) return false;

    (void)::fchmod(fd, new_file_mode());
    path_ = path;
    temp_path_ = std::move(temp);
    fd_ = fd;
    out_.attach(fd);
    return true;
}

bool OutputFile::finish()
{
    if (fd_ < 0) return false;
    bool ok = out_.flush();
    // A failed close counts as a failed write, since some file systems report write errors only
    // there.
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    return ok;
}

bool OutputFile::commit()
{
    // After a failed rename the temporary name is kept, so that discard can still remove the file.
    if (temp_path_.empty() || ::rename(temp_path_.c_str(), path_.c_str()) != 0) return false;
    temp_path_.clear();
    forget_temp(slot_);
    slot_ = -1;
    return true;
}

bool commit_all(std::initializer_list<OutputFile*> files)
{
    // Keeps a signal from ending the run between the renames of two files.
    SignalBlock block;
    bool all = true;
    for (OutputFile* file : files) all = file->commit() && all;
    return all;
}

void OutputFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        temp_path_.clear();
    }
    // The name leaves the table only after the unlink, so a signal before that still finds it.
    forget_temp(slot_);
    slot_ = -1;
}

} // namespace detag
