// The converter's run-wide state: settings from the command line, names and counters. One instance per run, handed to each step that needs it.
#pragma once

#include "detag/pair_format.h"

#include <cstdint>
#include <ctime>
#include <string>

namespace detag {

// Option letters.
inline constexpr char ipf_I_char = 'I';
inline constexpr char ipf_i_char = 'i';
inline constexpr char html_H_char = 'H';
inline constexpr char html_h_char = 'h';
inline constexpr char custom_C_char = 'C';
inline constexpr char custom_c_char = 'c';
inline constexpr char undetag_char = 'u';
inline constexpr char gui_char = 'g';

struct RunState {
    int return_err = 0;
    std::int64_t fake_eol_count = 0;  // markers counted by the rebuild

    int gui_on = 0;             // 1: reports go to the front-end channel
    long long gui_h = 0;        // the number given after g, as the build reads it

    int wp_on = 0;
    int create_code_on = 1;
    int source_file_type = 0;  // 0 none, 1 IPF, 2 HTML, 3 custom
    int detag_on = 0;          // 1: separate; 0: rebuild

    std::int64_t read_code_length = 0;
    std::int64_t read_text_length = 0;

    std::string text_file_name;
    std::string code_file_name;
    std::string wp_file_name;
    std::string source_file_name;

    unsigned char on_code_char = 0;
    unsigned char off_code_char = 0;
    unsigned char on2_code_char = 0;

    std::time_t start_t = 0;
    std::time_t end_t = 0;
};

} // namespace detag
