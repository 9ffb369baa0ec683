// Base of the test capture hooks (LogCapture, TraceCapture): while the object lives it
// records every line its source writes, oldest first. Several captures may live at once;
// each records every line. Thread-safe.
#pragma once

#include <string>
#include <vector>

#include "platform/line_observer.h"

namespace platform {

class LineCapture {
  public:
    LineCapture(const LineCapture&) = delete;
    LineCapture& operator=(const LineCapture&) = delete;

    // Every line recorded so far, oldest first.
    std::vector<std::string> Lines() const;
    // True when some recorded line equals line exactly.
    bool Contains(const std::string& line) const;
    void Clear();

  protected:
    explicit LineCapture(LineSource source);
    ~LineCapture();

  private:
    friend class LineCaptureRegistry;
    const LineSource source_;
    std::vector<std::string> lines_;  // guarded by the registry's mutex
};

}  // namespace platform
