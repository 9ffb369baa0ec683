/*
 * Each LineCapture adds itself to a process-wide registry on construction and removes itself on
 * destruction. The registry's Observe, installed as the line observer, appends each line to every
 * live capture of the matching source. One registry mutex guards both the capture list and every
 * capture's lines, so Lines, Contains and Clear lock that same mutex.
 */
#include "platform/line_capture.h"

#include <algorithm>
#include <mutex>

namespace platform {

// Every live capture, fed by the line observer. The observer stays installed once the first
// capture exists: with no capture alive it records nothing.
class LineCaptureRegistry {
  public:
    static LineCaptureRegistry& Get() {
        // The registry is heap-allocated and never freed, so lines observed during static
        // destruction still find it.
        static LineCaptureRegistry* registry = new LineCaptureRegistry;  // never destroyed
        return *registry;
    }

    static void Observe(LineSource source, const std::string& line) {
        LineCaptureRegistry& registry = Get();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (LineCapture* capture : registry.captures) {
            // Each matching capture gets its own copy of the line. Captures of the other source
            // are skipped.
            if (capture->source_ == source) capture->lines_.push_back(line);
        }
    }

    std::mutex mutex;
    std::vector<LineCapture*> captures;
};

LineCapture::LineCapture(LineSource source) : source_(source) {
    LineCaptureRegistry& registry = LineCaptureRegistry::Get();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.captures.push_back(this);
    // The observer is installed on every construction. It stays installed after the last capture
    // goes, and then records nothing.
    SetLineObserver(LineCaptureRegistry::Observe);
}

LineCapture::~LineCapture() {
    LineCaptureRegistry& registry = LineCaptureRegistry::Get();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto& list = registry.captures;
    // Removal happens under the mutex, so no Observe can be mid-append to this object while it is
    // destroyed.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<std::string> LineCapture::Lines() const {
    std::lock_guard<std::mutex> lock(LineCaptureRegistry::Get().mutex);
    // Returns a copy, so the caller reads it without holding the lock.
    return lines_;
}

bool LineCapture::Contains(const std::string& line) const {
    std::lock_guard<std::mutex> lock(LineCaptureRegistry::Get().mutex);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
}

void LineCapture::Clear() {
    std::lock_guard<std::mutex> lock(LineCaptureRegistry::Get().mutex);
    lines_.clear();
}

}  // namespace platform
