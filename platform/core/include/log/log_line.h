// The exact form of a log line.
#pragma once

#include <string>

namespace platform {
namespace log {

// Formats the line that a message makes, as written to stderr (without its newline):
// "<level> <tag>: <text>", for example "E pagewarm: open page_hot_count failed". One trailing
// newline of text is dropped.
std::string FormatLine(int prio, const char* tag, const std::string& text);

}  // namespace log
}  // namespace platform
