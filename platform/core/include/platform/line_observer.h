// The seam through which the test library sees the lines the log and atrace write (its
// LogCapture and TraceCapture). Production code never installs an observer; with none
// installed (the default) a line costs one atomic load more.
#pragma once

#include <string>

namespace platform {

enum class LineSource {
    kLog,    // "<level> <tag>: <text>", as written to stderr
    kTrace,  // the atrace marker line, as written to trace_marker
};

// Called with every line written, on the writing thread, before the line is written out.
// Must be thread-safe.
using LineObserver = void (*)(LineSource source, const std::string& line);

// Installs observer for the whole process (nullptr: none).
void SetLineObserver(LineObserver observer);

}  // namespace platform
