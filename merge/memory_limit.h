// How much memory detag-merge may use, and whether two documents fit in it. A merge holds
// both documents, the translation, the merged pair and a few bytes for each element: never
// more than `bytes_per_document_byte` times the two documents' size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace detag::merge {

constexpr std::uint64_t bytes_per_document_byte = 20;
// Places in a document are held in 32 bits.
constexpr std::uint64_t largest_file = UINT32_MAX;

// The least of the machine's memory, the process's address-space and data-size limits, and
// its control group's memory limit.
std::uint64_t usable_memory();

// Why files of these sizes cannot be merged, or nothing when they can.
std::optional<std::string> too_large(std::uint64_t old_size, std::uint64_t new_size, std::uint64_t usable);

} // namespace detag::merge
