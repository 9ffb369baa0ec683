// Test hook: records the exact log lines written while a LogCapture object lives.
//
// A line is what goes to stderr without its newline: "<level> <tag>: <text>", for example
// "E pagewarm: open page_hot_count failed". Lines gated off by the minimum priority are not
// recorded. Several captures may live at once; each records every line. Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace platform {

class LineSink;

namespace log {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line recorded so far, oldest first.
    std::vector<std::string> Lines() const;
    // True when some recorded line equals line exactly.
    bool Contains(const std::string& line) const;
    void Clear();

private:
    struct Impl;
    Impl* impl_;
};

// Formats the line that a message makes, as written to stderr and recorded by LogCapture.
std::string FormatLine(int prio, const char* tag, const std::string& text);

}  // namespace log
}  // namespace platform
