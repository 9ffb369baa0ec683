// Test hook: records the atrace lines ("B|<pid>|<name>", "E|<pid>", "C|<pid>|<name>|<value>")
// written while a TraceCapture object lives. Tracing must be switched on for lines to be
// written at all (atrace_set_enabled_tags in <cutils/trace.h>). Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace platform {
namespace trace {

class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<std::string> Lines() const;
    bool Contains(const std::string& line) const;
    void Clear();

private:
    struct Impl;
    Impl* impl_;
};

}  // namespace trace
}  // namespace platform
