// Makes the system fail or pause the program it is preloaded into, at exact points, for
// the fault tests: LD_PRELOAD=libsystem_faults.so SYSTEM_FAULTS=word,word...
//   no_unnamed_files          open with O_TMPFILE fails with EOPNOTSUPP, as on a file
//                             system without unnamed files
//   no_exchange               renameat2 with RENAME_EXCHANGE fails with EINVAL, as on a file
//                             system that cannot exchange two names
//   second_replace_fails      the second rename, renameat or renameat2 that would be made
//                             fails with EIO
//   stop_after_first_replace  the process stops itself (SIGSTOP) right after its first
//                             rename, renameat or renameat2 that succeeded
//   stop_before_first_replace the process stops itself (SIGSTOP) right before its first
//                             rename, renameat or renameat2: inside the commit, its lock held
// This library defines open and open64 both, each under its own name: the build's 64-bit
// offsets would make the first a second open64.
#undef _FILE_OFFSET_BITS
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <string_view>

namespace {

bool fault(std::string_view word)
{
    const char* words = std::getenv("SYSTEM_FAULTS");
    if (words == nullptr) return false;
    for (std::string_view list = words; !list.empty();) {
        auto comma = list.find(',');
        if (list.substr(0, comma) == word) return true;
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return false;
}

template <typename Function> Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

int replaces = 0; // renames made so far, failed or not

// Counts a rename that is about to be made; -1 when it is to fail instead.
int before_replace()
{
    if (replaces == 0 && fault("stop_before_first_replace")) ::raise(SIGSTOP);
    if (++replaces == 2 && fault("second_replace_fails")) {
        errno = EIO;
        return -1;
    }
    return 0;
}

int after_replace(int result)
{
    if (result == 0 && replaces == 1 && fault("stop_after_first_replace")) ::raise(SIGSTOP);
    return result;
}

// Whether an open is to fail as on a file system without unnamed files.
bool refuse_open(int flags)
{
    if ((flags & O_TMPFILE) != O_TMPFILE || !fault("no_unnamed_files")) return false;
    errno = EOPNOTSUPP;
    return true;
}

mode_t mode_argument(int flags, va_list args)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (refuse_open(flags)) return -1;
    return next<int (*)(const char*, int, mode_t)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (refuse_open(flags)) return -1;
    return next<int (*)(const char*, int, mode_t)>("open64")(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    mode_t mode = mode_argument(flags, args);
    va_end(args);
    if (refuse_open(flags)) return -1;
    return next<int (*)(int, const char*, int, mode_t)>("openat")(dirfd, path, flags, mode);
}

int rename(const char* from, const char* to)
{
    if (before_replace() != 0) return -1;
    return after_replace(next<int (*)(const char*, const char*)>("rename")(from, to));
}

int renameat(int from_dir, const char* from, int to_dir, const char* to)
{
    if (before_replace() != 0) return -1;
    return after_replace(next<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to));
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags)
{
    if ((flags & RENAME_EXCHANGE) != 0 && fault("no_exchange")) {
        errno = EINVAL;
        return -1;
    }
    if (before_replace() != 0) return -1;
    return after_replace(next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
        from_dir, from, to_dir, to, flags));
}

} // extern "C"
