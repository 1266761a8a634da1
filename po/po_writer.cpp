#include "po_writer.h"

namespace detag::po {

namespace {

constexpr std::size_t page_width = 79;

std::string escaped(char c)
{
    switch (c) {
    case '\\': return "\\\\";
    case '"': return "\\\"";
    case '\n': return "\\n";
    case '\t': return "\\t";
    case '\r': return "\\r";
    default: return std::string(1, c);
    }
}

std::string escaped(std::string_view text)
{
    std::string out;
    for (char c : text) out += escaped(c);
    return out;
}

// Splits a string into escaped lines: after each line end, and at the last space that
// lets a line with its two quotes fit the page.
std::vector<std::string> wrapped(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t last_space = std::string::npos; // where a line may end, after a space
    for (std::size_t i = 0; i < text.size(); ++i) {
        line += escaped(text[i]);
        if (text[i] == ' ') last_space = line.size();
        if (text[i] == '\n' && i + 1 < text.size()) {
            lines.push_back(std::move(line));
            line.clear();
            last_space = std::string::npos;
        } else if (line.size() + 2 > page_width && last_space != std::string::npos && last_space < line.size()) {
            lines.push_back(line.substr(0, last_space));
            line.erase(0, last_space);
            last_space = line.rfind(' ');
            if (last_space != std::string::npos) ++last_space;
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

void append_comment_lines(std::string& out, std::string_view mark, const std::vector<std::string>& words,
                          std::string_view separator)
{
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty() && line.size() + separator.size() + word.size() > page_width) {
            out += line + "\n";
            line.clear();
        }
        line += line.empty() ? std::string(mark) + word : std::string(separator) + word;
    }
    if (!line.empty()) out += line + "\n";
}

} // namespace

std::string quoted_field(std::string_view keyword, std::string_view text)
{
    std::vector<std::string> lines = wrapped(text);
    std::string out(keyword);
    if (lines.size() == 1 && keyword.size() + 3 + lines[0].size() <= page_width) return out + " \"" + lines[0] + "\"\n";
    out += " \"\"\n";
    for (const std::string& line : lines) out += "\"" + line + "\"\n";
    return out;
}

std::string template_text(const std::vector<std::string>& header_fields, const std::string& title,
                          const std::vector<TemplateEntry>& entries)
{
    std::string out = "# " + title + "\n#, fuzzy\nmsgid \"\"\nmsgstr \"\"\n";
    for (const std::string& field : header_fields) out += "\"" + escaped(field + "\n") + "\"\n";
    for (const TemplateEntry& entry : entries) {
        out += "\n";
        for (const std::string& comment : entry.comments) out += "#. " + comment + "\n";
        append_comment_lines(out, "#: ", entry.references, " ");
        out += quoted_field("msgid", entry.msgid);
        out += "msgstr \"\"\n";
    }
    return out;
}

} // namespace detag::po
