/*
 * Turns a choice of markup into the short value kept in the PO header, and reads such a value
 * back.
 */
#include "markup_kind.h"

namespace detag::po {

std::string header_value(const MarkupChoice& choice)
{
    switch (choice.kind) {
    case MarkupKind::ipf: return "i";
    case MarkupKind::html: return "h";
    case MarkupKind::custom: break;
    }
    // The second opening byte is not written: custom_markup sets it equal to the first.
    return std::string("c ") + static_cast<char>(choice.markup.on) + ' ' + static_cast<char>(choice.markup.off);
}

std::optional<MarkupChoice> from_header_value(std::string_view value)
{
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    if (value == "i") return MarkupChoice{MarkupKind::ipf, ipf_markup};
    if (value == "h") return MarkupChoice{MarkupKind::html, html_markup};
    // Exactly five bytes: "c { }" gives '{' at index 2 and '}' at index 4.
    if (value.size() == 5 && value.substr(0, 2) == "c " && value[3] == ' ')
        return MarkupChoice{MarkupKind::custom, custom_markup(static_cast<unsigned char>(value[2]),
                                                              static_cast<unsigned char>(value[4]))};
    return std::nullopt;
}

} // namespace detag::po
