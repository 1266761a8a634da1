// The elements whose content a template leaves out, as translate="no" leaves it out
// (extract --skip NAME, recorded as X-Detag-Skip: code pre): a page's <pre> and <code>, an
// IPF document's :xmp. and :cgraphic.
#pragma once

#include "markup_kind.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

// Element names in lower case, sorted, each once.
using SkippedElements = std::vector<std::string>;

// Adds a name as --skip gives it; the reason when it is no element's name.
std::optional<std::string> add_skipped(SkippedElements& skipped, std::string_view name);

// The reason the markup cannot leave out these elements: custom markup names no elements,
// and IPF leaves out only elements that have an end tag (:xmp. to :exmp.).
std::optional<std::string> skip_fault(const SkippedElements& skipped, MarkupKind kind);

// "code pre", as the header records the names; and back, nothing when the value holds
// something other than names.
std::string skip_header_value(const SkippedElements& skipped);
std::optional<SkippedElements> skipped_from_header(std::string_view value);

bool is_skipped(const SkippedElements& skipped, std::string_view name);

} // namespace detag::po
