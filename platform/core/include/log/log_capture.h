// Test hook: records the exact log lines written while a LogCapture object lives.
//
// A line is what goes to stderr without its newline: "<level> <tag>: <text>", for example
// "E pagewarm: open page_hot_count failed". Lines gated off by the minimum priority are not
// recorded. Lines(), Contains() and Clear() come from platform::LineCapture.
#pragma once

#include <string>

#include "platform/line_capture.h"

namespace platform {
namespace log {

class LogCapture : public LineCapture {
  public:
    LogCapture();
};

// Formats the line that a message makes, as written to stderr and recorded by LogCapture.
std::string FormatLine(int prio, const char* tag, const std::string& text);

}  // namespace log
}  // namespace platform
