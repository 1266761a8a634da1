// The markup a run reads, as the command line names it and the PO header records it.
#pragma once

#include "detag/markup.h"

#include <optional>
#include <string>
#include <string_view>

namespace detag::po {

enum class MarkupKind { ipf, html, custom };

struct MarkupChoice {
    MarkupKind kind = MarkupKind::html;
    Markup markup = html_markup;
};

// "i", "h" or "c ON OFF", as the template's header records the markup.
std::string header_value(const MarkupChoice& choice);
// The markup of a header value; nothing when the value names none.
std::optional<MarkupChoice> from_header_value(std::string_view value);

} // namespace detag::po
