#include "line_sink.h"

#include <algorithm>

namespace platform {

LineSink::Capture::Capture(LineSink& sink) : sink_(sink) {
    std::lock_guard<std::mutex> lock(sink_.mutex_);
    sink_.captures_.push_back(this);
}

LineSink::Capture::~Capture() {
    std::lock_guard<std::mutex> lock(sink_.mutex_);
    auto& list = sink_.captures_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<std::string> LineSink::Capture::Lines() const {
    std::lock_guard<std::mutex> lock(sink_.mutex_);
    return lines_;
}

bool LineSink::Capture::Contains(const std::string& line) const {
    std::lock_guard<std::mutex> lock(sink_.mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void LineSink::Capture::Clear() {
    std::lock_guard<std::mutex> lock(sink_.mutex_);
    lines_.clear();
}

void LineSink::Publish(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Capture* capture : captures_) capture->lines_.push_back(line);
}

bool LineSink::Active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !captures_.empty();
}

}  // namespace platform
