/*
 * Finds the tightest memory limit in force and judges two document sizes against it. A limit that
 * is absent or cannot be read counts as UINT64_MAX, so it drops out of the minimum. The check
 * takes the limit as an argument and asks the system nothing itself.
 */
#include "memory_limit.h"

#include <algorithm>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace detag::merge {

namespace {

std::uint64_t resource_limit(int resource)
{
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
    return limit.rlim_cur;
}

// The control group's limit ("max" or no file: none).
std::uint64_t group_limit()
{
    std::ifstream file("/sys/fs/cgroup/memory.max");
    std::uint64_t limit = 0;
    if (file >> limit) return limit;
    return UINT64_MAX;
}

} // namespace

std::uint64_t usable_memory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES), page_size = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which the cast would turn into a huge number.
    std::uint64_t usable = pages > 0 && page_size > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size)
                                                     : UINT64_MAX;
    usable = std::min({usable, resource_limit(RLIMIT_AS), resource_limit(RLIMIT_DATA), group_limit()});
    return usable;
}

std::optional<std::string> too_large(std::uint64_t old_size, std::uint64_t new_size, std::uint64_t usable)
{
    const std::uint64_t both = old_size + new_size;
    // Dividing the limit avoids the overflow that multiplying the sizes could bring. With 1010
    // usable bytes, 1010 / 20 is 50: 50 bytes together pass, 51 do not.
    if (both > usable / bytes_per_document_byte)
        return "together " + std::to_string(both) + " bytes, and a merge may need " +
               std::to_string(bytes_per_document_byte) + " times its two documents' size in memory; it may use " +
               std::to_string(usable) + " bytes here, so the two may hold " +
               std::to_string(usable / bytes_per_document_byte) + " bytes together";
    // Reached only when memory suffices; the larger document alone decides, and exactly
    // largest_file bytes still pass.
    if (std::max(old_size, new_size) > largest_file)
        return "a document of " + std::to_string(std::max(old_size, new_size)) + " bytes, and detag-merge takes files of up to " +
               std::to_string(largest_file) + " bytes";
    return std::nullopt;
}

} // namespace detag::merge
