// Test hook: records the atrace lines ("B|<pid>|<name>", "E|<pid>", "C|<pid>|<name>|<value>")
// written while a TraceCapture object lives. Tracing must be switched on for lines to be
// written at all (atrace_set_enabled_tags in <cutils/trace.h>). Lines(), Contains() and
// Clear() come from platform::LineCapture.
#pragma once

#include "platform/line_capture.h"

namespace platform {
namespace trace {

class TraceCapture : public LineCapture {
  public:
    TraceCapture() : LineCapture(LineSource::kTrace) {}
};

}  // namespace trace
}  // namespace platform
