// Runs a program as the unprivileged user "nobody" when started as root, so that the
// permission bits of files and folders apply to it: as_nobody PROGRAM ARGS...
// The program is opened before the switch, so its own folder need not be open to nobody.
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: as_nobody PROGRAM ARGS...\n", stderr);
        return 127;
    }
    int program = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (program < 0) return 127;
    constexpr uid_t nobody = 65534;
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
        std::perror("as_nobody");
        return 126;
    }
    ::fexecve(program, argv + 1, environ);
    std::perror("as_nobody");
    return 127;
}
