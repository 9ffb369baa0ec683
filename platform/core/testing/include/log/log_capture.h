// Test hook: records the exact log lines written while a LogCapture object lives.
//
// A line is what goes to stderr without its newline: "<level> <tag>: <text>", for example
// "E pagewarm: open page_hot_count failed" (FormatLine in <log/log_line.h> makes one). Lines
// gated off by the minimum priority are not recorded. Lines(), Contains() and Clear() come
// from platform::LineCapture.
#pragma once

#include <log/log_line.h>

#include "platform/line_capture.h"

namespace platform {
namespace log {

class LogCapture : public LineCapture {
  public:
    LogCapture() : LineCapture(LineSource::kLog) {}
};

}  // namespace log
}  // namespace platform
