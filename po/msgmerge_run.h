// gettext's msgmerge, run as a child process: the translator's PO file merged with a new
// template as `msgmerge --previous` merges them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace detag::po {

// The merged PO file; nothing, with the reason (and msgmerge's own words) reported, when
// msgmerge cannot be run or fails. `po_path` is only read.
std::optional<std::string> merge_with_msgmerge(const std::string& po_path, std::string_view template_text);

} // namespace detag::po
