// The characters that open and close a piece of markup in a document.
#pragma once

namespace detag {

// `on` and `on2` open a piece (IPF has two openers), `off` closes it.
struct Markup {
    unsigned char on, on2, off;
};

inline constexpr Markup ipf_markup{':', '&', '.'};
inline constexpr Markup html_markup{'<', '<', '>'};
constexpr Markup custom_markup(unsigned char on, unsigned char off) { return {on, on, off}; }

} // namespace detag
