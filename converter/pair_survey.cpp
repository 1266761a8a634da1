#include "pair_survey.h"

#include "byte_io.h"
#include "byte_search.h"
#include "run_state.h"

namespace detag {

// The number of CRs that end [begin, end).
std::size_t trailing_crs(const unsigned char* begin, const unsigned char* end)
{
    const unsigned char* p = end;
    while (p > begin && p[-1] == eol_char) --p;
    return static_cast<std::size_t>(end - p);
}

TextSurvey survey_text(int fd)
{
    TextSurvey survey;
    ByteReader text;
    text.attach(fd);
    std::int64_t cr_run = 0; // CRs directly before the current position
    while (std::size_t got = text.fill()) {
        const unsigned char* p = text.data();
        const unsigned char* end = p + got;
        survey.size += static_cast<std::int64_t>(got);
        for (;;) {
            const unsigned char* stop = find_byte(p, end, fake_eol_char);
            std::size_t crs = trailing_crs(p, stop);
            cr_run = crs == static_cast<std::size_t>(stop - p) ? cr_run + static_cast<std::int64_t>(crs)
                                                                 : static_cast<std::int64_t>(crs);
            if (stop == end) break;
            ++survey.markers;
            survey.crs_before_markers += cr_run;
            cr_run = 0;
            p = stop + 1;
        }
    }
    survey.final_crs = cr_run;
    survey.error = text.error();
    return survey;
}

CodeSurvey survey_code(int fd)
{
    CodeSurvey survey;
    ByteReader code;
    code.attach(fd);
    while (std::size_t got = code.fill()) {
        survey.crs += count_byte(code.data(), code.data() + got, eol_char);
        survey.size += static_cast<std::int64_t>(got);
        survey.last = code.data()[got - 1];
    }
    survey.error = code.error();
    return survey;
}

PairSurvey survey_pair(const TextSurvey& text, const CodeSurvey& code)
{
    PairSurvey survey{text, code};
    if (code.crs == text.markers && (code.last == -1 || code.last == eol_char)) {
        survey.mode = PairMode::pieces_without_crs;
        return survey;
    }
    // Read with the CRs before each marker as its piece's own, every marker takes as many
    // CRs of the code file as stand before it, and one more as the terminator. The CRs left
    // over belong to a cut-off piece and stand, mirrored, at the end of the text.
    std::int64_t cut_off_crs = code.crs - text.markers - text.crs_before_markers;
    if (cut_off_crs >= 0 && cut_off_crs <= text.final_crs) {
        survey.mode = PairMode::crs_in_pieces;
        survey.cut_off_crs = cut_off_crs;
    }
    return survey;
}

} // namespace detag
