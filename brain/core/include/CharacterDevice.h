// Keeps one short status word in a device or sysfs file equal to what its owner wants there.
//
// The word last read from or written to the file is cached; the wanted word is written only when
// it differs from the cache. The file is read again on every SetTargetStatus and, from Update, only
// when two consecutive Update calls are 10000 ms or more apart (the owner's app was away), so an
// outside change is noticed and undone without touching the file on every frame.
//
// Paths are system paths (/sys/...) and resolve under the platform root when the file is opened.
// Not thread-safe: the owner serialises every call. Time is the platform's steppable monotonic
// clock.
#pragma once

#include <cstdint>
#include <string>

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

class CharacterDevice {
  public:
    static constexpr float kRereadGap_ms = 10000.0f;

    explicit CharacterDevice(const std::string& path);

    // Stores the wanted word, re-reads the file, and writes the word when it differs. An empty
    // target means no wish: nothing is written.
    void SetTargetStatus(const std::string& status);
    // The per-frame call: re-reads after a gap of 10 s or more, then writes on a difference.
    void Update();

    const std::string& GetCurrentStatus() const { return currentStatus_; }

  private:
    void updateDeviceStatus();
    void writeStatusToDevice();

    const std::string path_;
    std::string currentStatus_;
    std::string targetStatus_;
    int64_t lastUpdateTime_ns_;
};

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
