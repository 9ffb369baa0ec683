// The source side of LineCapture: the log and atrace each publish their lines to one sink.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/line_capture.h"

namespace platform {

class LineSink {
  public:
    // Hands line to every registered capture.
    void Publish(const std::string& line);

  private:
    friend class LineCapture;
    mutable std::mutex mutex_;
    std::vector<LineCapture*> captures_;
};

}  // namespace platform
