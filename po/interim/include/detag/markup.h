// Stand-in for the engine library's header of the same name, with its interface, until the
// library is on main; removed then.
#pragma once

namespace detag {

struct Markup {
    unsigned char on, on2, off;
};
inline constexpr Markup ipf_markup{':', '&', '.'};
inline constexpr Markup html_markup{'<', '<', '>'};
constexpr Markup custom_markup(unsigned char on, unsigned char off) { return {on, on, off}; }

} // namespace detag
