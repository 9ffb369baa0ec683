// Decides whether the foreground app renders with more than one thread: true when any of the
// last 300 samples (taken while the app draws frames) reported two or more threads, unless the
// user setting "is_multi_thread" fixes the answer.
//
// Update and IsMultiThread run on the calibrator's update thread, the setter on the settings
// thread; the mutex serialises the setter against IsMultiThread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "SystemInfo.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

class MultiThreadDetector {
  public:
    static constexpr size_t QUEUE_SIZE = 300;

    // Registers "is_multi_thread".
    MultiThreadDetector();
    // Withdraws this object's setting action first.
    ~MultiThreadDetector();
    MultiThreadDetector(const MultiThreadDetector&) = delete;
    MultiThreadDetector& operator=(const MultiThreadDetector&) = delete;

    // Appends the thread count; trims to QUEUE_SIZE only while the EFPS is at least 1.
    void Update(const SystemInfo& info);
    bool IsMultiThread() const;
    // A reset word returns to counting; a number in [0, 1] is truncated into the fixed answer;
    // anything else raises std::invalid_argument and keeps the previous setting.
    void SetIsMultiThread(const std::string& value);

  private:
    std::deque<int32_t> queueOfNumberOfThreads_;
    // How many queued counts are 2 or more, so the verdict needs no scan.
    size_t numberOfMultiThreadCounts_ = 0;
    int32_t userSpecifiedIsMultiThread_ = -1;
    mutable std::mutex mutex_;
};

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
