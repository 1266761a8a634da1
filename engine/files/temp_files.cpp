#include "temp_files.h"

#include "path_checks.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#if DETAG_HAVE_GETRANDOM
#include <sys/random.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

namespace detag {

namespace {

// The signals that end a process by default and can be caught. SIGPIPE and SIGXFSZ are
// ignored by the run; the faults of a broken program (SIGSEGV, SIGABRT, ...) are left to
// the tools that look for them.
sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
                    SIGIO, SIGPWR, SIGSTKFLT})
        sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
    return set;
}

// Named temporary files of this run, for the signal handler: a list that only grows, made
// of lock-free atomics, which a handler may read whatever it interrupted. A forgotten
// name leaves its entry empty for the next name to take.
struct TempName {
    std::atomic<char*> path{nullptr};
    std::atomic<TempName*> next{nullptr};
};
static_assert(std::atomic<char*>::is_always_lock_free && std::atomic<TempName*>::is_always_lock_free,
              "the signal handler reads the list of temporary names");
std::atomic<TempName*> temp_names{nullptr};

void remember(const std::string& name)
{
    char* path = ::strdup(name.c_str());
    for (TempName* entry = temp_names.load(); entry != nullptr; entry = entry->next.load()) {
        char* empty = nullptr;
        if (entry->path.compare_exchange_strong(empty, path)) return;
    }
    auto* entry = new TempName;
    entry->path.store(path);
    TempName* head = temp_names.load();
    do entry->next.store(head);
    while (!temp_names.compare_exchange_weak(head, entry));
}

void forget(const std::string& name)
{
    for (TempName* entry = temp_names.load(); entry != nullptr; entry = entry->next.load()) {
        char* path = entry->path.load();
        if (path != nullptr && name == path && entry->path.compare_exchange_strong(path, nullptr)) std::free(path);
    }
}

extern "C" void remove_temps_and_die(int sig)
{
    for (TempName* entry = temp_names.load(); entry != nullptr; entry = entry->next.load()) {
        if (char* path = entry->path.load()) ::unlink(path);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Installed with the first named temporary file: a run that has none needs no handler.
void install_cleanup_handlers()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    const sigset_t set = ending_signals();
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sigismember(&set, sig) != 1) continue;
        struct sigaction action {};
        // A signal ignored from the start (nohup, a background job) stays ignored.
        if (::sigaction(sig, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action = {};
        action.sa_handler = remove_temps_and_die;
        action.sa_mask = set;
        ::sigaction(sig, &action, nullptr);
    }
}

// `folder` + ".detag-" + six random letters and digits.
std::string fresh_name(const std::string& folder)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[6];
#if DETAG_HAVE_GETRANDOM
    const bool drawn = ::getrandom(random, sizeof random, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof random);
#else
    const bool drawn = false;
#endif
    if (!drawn) {
        auto seed = static_cast<unsigned long>(std::time(nullptr)) ^ static_cast<unsigned long>(::getpid()) ^
                    static_cast<unsigned long>(std::clock());
        for (unsigned char& byte : random) byte = static_cast<unsigned char>(seed = seed * 6364136223846793005UL + 1);
    }
    std::string name = folder + ".detag-";
    for (unsigned char byte : random) name += letters[byte % (sizeof letters - 1)];
    return name;
}

// Links what `source` names to a fresh name; `flags` AT_SYMLINK_FOLLOW for /proc/self/fd/N.
bool link_fresh(const std::string& source, const std::string& folder, std::string& name, int flags)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = fresh_name(folder);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, candidate.c_str(), flags) == 0) {
            name = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}


} // namespace

SignalBlock::SignalBlock()
{
    const sigset_t set = ending_signals();
    ::sigprocmask(SIG_BLOCK, &set, &old_);
}

SignalBlock::~SignalBlock() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

int open_unnamed_temp(const std::string& folder, mode_t mode)
{
#if DETAG_HAVE_O_TMPFILE
    int fd = ::open(folder_or_current(folder).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
#else
    (void)folder;
    (void)mode;
    errno = EOPNOTSUPP; // as on a file system without unnamed files
    int fd = -1;
#endif
    if (fd < 0) return -1;
    // Its name is given through /proc; without /proc it could never have one.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::access(self.c_str(), F_OK) != 0) {
        ::close(fd);
        errno = EOPNOTSUPP;
        return -1;
    }
    return fd;
}

bool unnamed_files_missing(int error)
{
    // EISDIR and ENOENT: a kernel that does not know O_TMPFILE. A folder that is truly
    // missing fails again when the named file is tried.
    return error == EOPNOTSUPP || error == EISDIR || error == ENOENT || error == EINVAL;
}

int open_named_temp(const std::string& folder, mode_t mode, std::string& name)
{
    std::string pattern = folder + ".detag-XXXXXX";
    int fd;
    {
        SignalBlock block; // the name is recorded before a signal can end the run
        install_cleanup_handlers();
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd >= 0) remember(pattern);
    }
    if (fd < 0) return -1;
    (void)::fchmod(fd, mode);
    name = std::move(pattern);
    return fd;
}

bool name_unnamed_temp(int fd, const std::string& folder, std::string& name)
{
    // Through /proc and AT_SYMLINK_FOLLOW, which needs no privilege (AT_EMPTY_PATH would).
    return link_fresh("/proc/self/fd/" + std::to_string(fd), folder, name, AT_SYMLINK_FOLLOW);
}

bool link_to_temp_name(const std::string& path, const std::string& folder, std::string& name)
{
    return link_fresh(path, folder, name, 0);
}

void remove_temp_name(std::string& name)
{
    if (name.empty()) return;
    ::unlink(name.c_str());
    forget_temp_name(name);
}

void forget_temp_name(std::string& name)
{
    if (name.empty()) return;
    SignalBlock block; // no handler on this thread reads the name while it is freed
    forget(name);
    name.clear();
}

} // namespace detag
