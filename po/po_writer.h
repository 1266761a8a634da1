// Writes a PO template as gettext's tools read it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

struct TemplateEntry {
    std::string msgid;
    std::vector<std::string> comments;   // extracted comments (#.), one a line
    std::vector<std::string> references; // "document:line"
};

// The header entry's fields, in order, each "Name: value".
std::string template_text(const std::vector<std::string>& header_fields, const std::string& title,
                          const std::vector<TemplateEntry>& entries);

// A string as a PO file quotes it after `keyword`, wrapped as gettext wraps: after each
// "\n" and at spaces before the 79th column.
std::string quoted_field(std::string_view keyword, std::string_view text);

} // namespace detag::po
