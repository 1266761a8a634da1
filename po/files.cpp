/*
 * Reads an input whole into memory and commits one output through an OutputSet. The status
 * read_input takes from the open descriptor serves the other two functions: output_takes_input
 * uses it to recognise an input under the output's name, and commit_output derives the new file's
 * mode from it.
 */
#include "files.h"

#include "messages.h"
#include "detag/commit.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace detag::po {

std::optional<InputFile> read_input(const std::string& path)
{
    // Not blocking on a FIFO; a device or a directory is refused before any read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    InputFile file{path, {}, {}};
    // The reason is built before the call, so close cannot change the errno it was made from.
    auto failed = [&](const std::string& reason) {
        if (fd >= 0) ::close(fd);
        report_error("cannot read " + shown_name(path) + ": " + reason);
        return std::nullopt;
    };
    if (fd < 0 || ::fstat(fd, &file.status) != 0) return failed(std::strerror(errno));
    if (!S_ISREG(file.status.st_mode)) return failed(S_ISDIR(file.status.st_mode) ? "it is a directory" : "it is not a regular file");
    std::size_t got = 0;
    file.bytes.resize(static_cast<std::size_t>(file.status.st_size));
    // st_size is only a first guess; the end is reached when read returns 0. A full buffer must
    // grow first, since a request for zero bytes would also return 0. A steady 10-byte file fills
    // its 10 bytes, grows to 65546, reads 0 and is cut back to 10.
    for (;;) {
        if (got == file.bytes.size()) file.bytes.resize(got + 65536); // the file grew
        ssize_t n = ::read(fd, file.bytes.data() + got, file.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failed(std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    file.bytes.resize(got);
    return file;
}

bool output_takes_input(const std::string& output, const std::vector<const InputFile*>& inputs)
{
    for (const InputFile* input : inputs) {
        if (output_takes_file(output, input->status, input->path)) {
            report_error(shown_name(output) + " would replace " + shown_name(input->path) + ", which this run reads");
            return true;
        }
    }
    return false;
}

bool commit_output(const std::string& path, std::string_view bytes, const InputFile& made_from, KeepOld keep)
{
    OutputSet outputs;
    const detag::KeepOld how = keep == KeepOld::never ? detag::KeepOld::never : detag::KeepOld::if_different;
    bool ok = outputs.add(path, new_output_mode(made_from.status), how);
    if (ok) {
        // Index 0 is the one output added above.
        outputs.write(0, bytes);
        ok = outputs.commit([](const std::string& note) { report_note(note); });
    }
    if (!ok) {
        const std::vector<std::string> failures = outputs.failures();
        // A failure with no recorded reason still gets a message, so false is not returned
        // silently.
        if (failures.empty()) report_error("cannot write " + shown_name(path));
        for (const std::string& failure : failures) report_error(failure);
        return false;
    }
    for (const auto& [name, backup] : outputs.kept()) report_warning("kept " + shown_name(name) + " as " + shown_name(backup));
    return true;
}

} // namespace detag::po
