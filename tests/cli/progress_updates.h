// The progress updates of a run's reports, taken out for a comparison that must not depend
// on them. A rebuild shared among threads reports its progress once per range of the text
// file, so below the size at which the converter shares a rebuild, the updates differ from
// those of one pass by design; everything else the run reports must stay the same.
#pragma once

#include <string>

namespace testing_support {

// Standard output without the console's progress updates ("\b\b\b" N " %" and its wider
// forms for two and three digits). A pass's opening ("  0 %") and the summary's closing
// "\b\b\b\b100 %" stay.
std::string without_console_updates(const std::string& out);

// Channel bytes without the progress records that follow another progress record: of each
// run of progress records only the first (a pass's opening 0) stays. Text records and the
// final record stay as they are.
std::string without_channel_updates(const std::string& channel);

} // namespace testing_support
