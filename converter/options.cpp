/*
 * Turns the arguments after the source path into fields of RunState. scan_options makes one pass
 * from left to right, choose_markup stores a markup type with its characters, and
 * parse_handle_number reads the number that follows the gui option. A later markup option replaces
 * the type and characters of an earlier one.
 */
#include "options.h"

#include "build_settings.h"

#include <cctype>
#include <climits>

namespace detag {

namespace {

// Sets detag_on again, so of a markup option and an undetag option the one given last decides.
void choose_markup(RunState& run, int type, unsigned char on, unsigned char on2, unsigned char off, bool plain)
{
    run.source_file_type = type;
    run.on_code_char = on;
    run.on2_code_char = on2;
    run.off_code_char = off;
    run.detag_on = 1;
    if (plain) { // plain text, once chosen, stays chosen
        run.create_code_on = 0;
        run.wp_on = 1;
    }
}

unsigned char first_char(const char* arg) { return static_cast<unsigned char>(arg[0]); }

} // namespace

long long parse_handle_number(const char* text)
{
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        int digit = *text - '0';
        // Tested before the multiplication, since signed overflow is undefined. With
        // 922337203685477580 read so far, a next digit 7 still fits and gives LLONG_MAX, while an
        // 8 saturates.
        if (value > (LLONG_MAX - digit) / 10) {
            value = LLONG_MAX;
            while (*text >= '0' && *text <= '9') ++text;
            break;
        }
        value = value * 10 + digit;
    }
    // Negating cannot overflow: the lowest result is -LLONG_MAX, one above LLONG_MIN.
    return negative ? -value : value;
}

bool scan_options(RunState& run, int arg_c, const char* const* argv)
{
    for (int i = 2; i < arg_c; ++i) {
        const bool two_follow = i + 2 < arg_c;
        switch (argv[i][0]) {
        case ipf_I_char: choose_markup(run, 1, ':', '&', '.', true); break;
        case ipf_i_char: choose_markup(run, 1, ':', '&', '.', false); break;
        case html_H_char: choose_markup(run, 2, '<', '<', '>', true); break;
        case html_h_char: choose_markup(run, 2, '<', '<', '>', false); break;
        case custom_C_char:
        case custom_c_char:
            // Options read before this one have already changed the run state when false is
            // returned.
            if (!two_follow) return false;
            choose_markup(run, 3, first_char(argv[i + 1]), first_char(argv[i + 1]), first_char(argv[i + 2]),
                          argv[i][0] == custom_C_char);
            break;
        case undetag_char: run.detag_on = 0; break;
        case gui_char:
            if (i + 1 >= arg_c) return false;
            run.gui_on = 1;
            run.gui_h = BuildSettings::channel_handle(parse_handle_number(argv[i + 1]));
            break;
        default: break; // not an option: passed over
        }
    }
    return true;
}

} // namespace detag
