/*
 * Each LineCapture collects a copy of every line published to its LineSink while the capture
 * exists. One sink mutex guards both the capture list and each capture's lines, so publishing,
 * registering and reading never overlap. A capture must not outlive its sink, since its destructor
 * takes the sink's mutex.
 */
#include "line_sink.h"

#include <algorithm>

namespace platform {

LineCapture::LineCapture(LineSink& sink) : sink_(sink) {
    std::lock_guard<std::mutex> lock(sink_.mutex_);
    sink_.captures_.push_back(this);
}

LineCapture::~LineCapture() {
    std::lock_guard<std::mutex> lock(sink_.mutex_);
    auto& list = sink_.captures_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<std::string> LineCapture::Lines() const {
    std::lock_guard<std::mutex> lock(sink_.mutex_);
    // Returns a copy, so the caller reads the lines without holding the lock.
    return lines_;
}

bool LineCapture::Contains(const std::string& line) const {
    std::lock_guard<std::mutex> lock(sink_.mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void LineCapture::Clear() {
    std::lock_guard<std::mutex> lock(sink_.mutex_);
    lines_.clear();
}

void LineSink::Publish(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (LineCapture* capture : captures_) capture->lines_.push_back(line);
}

}  // namespace platform
