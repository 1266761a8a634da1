// Writes a PO template as gettext's tools read it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace detag::po {

struct TemplateEntry {
    std::string_view msgid; // into the text it is extracted from, which outlives the entry
    std::vector<std::string_view> comments; // extracted comments (#.), one a line; they too outlive it
    struct Reference {
        std::string_view document; // the name, which outlives the entry
        std::size_t line;
    };
    std::vector<Reference> references;
};

// The template: `title` as its first comment, the header entry with its fields (each
// "Name: value", in order), and the entries.
std::string template_text(const std::vector<std::string>& header_fields, const std::string& title,
                          const std::vector<TemplateEntry>& entries);
// The same template given to `put` in pieces of about a megabyte as it is made, so that a
// large one is never held whole.
void write_template(const std::vector<std::string>& header_fields, const std::string& title,
                    const std::vector<TemplateEntry>& entries, const std::function<void(std::string_view)>& put);

// A string as a PO file quotes it after `keyword`, wrapped as gettext's tools wrap it (msgcat
// leaves it as it is): after each "\n", and where Unicode lets a line break before the 80th
// column.
std::string quoted_field(std::string_view keyword, std::string_view text);
// The same, appended to `out`.
void append_quoted_field(std::string& out, std::string_view keyword, std::string_view text);

} // namespace detag::po
