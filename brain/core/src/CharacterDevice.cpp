/*
 * Keeps a cached word read from a device file under the platform root and writes a target word to
 * that file whenever the cache differs from it. SetTargetStatus re-reads the file at once and then
 * writes. Update re-reads only when at least kRereadGap_ms have passed since the previous Update
 * call, then writes. An empty target turns writing off, so the device is only read.
 */
#include "CharacterDevice.h"

#include <platform/clock.h>
#include <platform/root.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

// The first Update measures its gap from construction.
CharacterDevice::CharacterDevice(const std::string& path)
    : path_(path), lastUpdateTime_ns_(platform::clock::NowNs()) {}

void CharacterDevice::SetTargetStatus(const std::string& status) {
    targetStatus_ = status;
    updateDeviceStatus();
    if (!targetStatus_.empty()) writeStatusToDevice();
}

void CharacterDevice::Update() {
    const int64_t now = platform::clock::NowNs();
    // The gap runs from the previous Update call, not from the last read, so calls spaced closer
    // than kRereadGap_ms never re-read. For example, 5,000,000 ns gives 5.0 ms.
    const float gap_ms = static_cast<float>(now - lastUpdateTime_ns_) / 1000000.0f;
    if (gap_ms >= kRereadGap_ms) updateDeviceStatus();
    lastUpdateTime_ns_ = now;
    if (!targetStatus_.empty()) writeStatusToDevice();
}

void CharacterDevice::updateDeviceStatus() {
    // Clearing first leaves the cache empty when the file cannot be opened. operator>> keeps one
    // whitespace-delimited word, so "on\n" reads as "on".
    currentStatus_.clear();
    std::ifstream in(platform::RootPath(path_));
    if (in.is_open()) in >> currentStatus_;
    AIS_LOGD("[CharacterDevice][read] \t device: '%s', status = '%s'", path_.c_str(),
             currentStatus_.c_str());
}

void CharacterDevice::writeStatusToDevice() {
    // The file is not opened at all while the cache already matches.
    if (currentStatus_ == targetStatus_) return;
    bool written = false;
    if (FILE* file = std::fopen(platform::RootPath(path_).c_str(), "w")) {
        const char* text = targetStatus_.c_str();  // up to the first NUL, no line end
        const size_t length = std::strlen(text);
        written = std::fwrite(text, 1, length, file) == length;
        // fclose runs even after a short write, and its result counts too, so a failure that only
        // shows at close also marks the write as failed.
        written = (std::fclose(file) == 0) && written;
    }
    // The cache takes the target even on failure: nothing more is tried until a re-read finds a
    // different word.
    currentStatus_ = targetStatus_;
    if (written) {
        AIS_LOGD("[CharacterDevice][write] \t device: '%s', status = '%s'", path_.c_str(),
                 currentStatus_.c_str());
    } else {
        AIS_LOGE("[CharacterDevice][write] \t failed to write device: '%s', status = '%s'",
                 path_.c_str(), currentStatus_.c_str());
    }
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
