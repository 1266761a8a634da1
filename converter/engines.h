// The converter's two operations. They read their settings from `run`, leave their
// counters there and report through the reporting functions; a failure has been reported
// and sets run.return_err to 1.
#pragma once

namespace detag {

// Separates the source into the code/text pair or the plain-text file.
void detag_file();

// Rebuilds the document from its code/text pair.
void undetag_file();

} // namespace detag
