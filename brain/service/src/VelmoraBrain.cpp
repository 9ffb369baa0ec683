/*
 * Serves the brain HIDL interface: a single service object, created together with the DURazozavid
 * scheduler on the first getInstance call, forwards each app notification and dumpsys command to
 * that scheduler after logging it, converting the unsigned pid to int.
 */
#include "VelmoraBrain.h"

#include <mutex>

#include "ServiceMessages.h"
#include "Utils.h"

namespace vendor {
namespace velmora {
namespace hardware {
namespace brain {
namespace V1_0 {
namespace implementation {

using ::android::sp;
using ::android::durazozavid::DURazozavid;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;
namespace msg = ::android::durazozavid::msg;

namespace {

// Set once, never cleared: the service runs until its process is killed.
std::once_flag gCreated;
sp<VelmoraBrain> gInstance;
sp<DURazozavid> gScheduler;

}  // namespace

sp<VelmoraBrain> VelmoraBrain::getInstance() {
    // call_once lets concurrent callers create exactly one service and one scheduler; the HIDL
    // methods use gScheduler, which exists once getInstance has run.
    std::call_once(gCreated, [] {
        gInstance = new VelmoraBrain();
        gScheduler = new DURazozavid();
    });
    return gInstance;
}

sp<DURazozavid> VelmoraBrain::getScheduler() {
    return gScheduler;
}

Return<void> VelmoraBrain::notifyAppResume(const hidl_string& packageName, uint32_t pid) {
    // Pids above INT_MAX turn negative in the cast.
    AIS_LOGI(msg::kNotifyAppResume, packageName.c_str(), static_cast<int>(pid));
    gScheduler->NotifyAppResume(packageName.c_str(), static_cast<int>(pid));
    return Void();
}

Return<void> VelmoraBrain::notifyAppPause(const hidl_string& packageName, uint32_t pid) {
    AIS_LOGI(msg::kNotifyAppPause, packageName.c_str(), static_cast<int>(pid));
    gScheduler->NotifyAppPause(packageName.c_str(), static_cast<int>(pid));
    return Void();
}

Return<void> VelmoraBrain::notifyAppDied(const hidl_string& packageName, uint32_t pid) {
    AIS_LOGI(msg::kNotifyAppDied, packageName.c_str(), static_cast<int>(pid));
    gScheduler->NotifyAppDied(packageName.c_str(), static_cast<int>(pid));
    return Void();
}

Return<int32_t> VelmoraBrain::dumpsys(const hidl_string& cmd, const hidl_string& arg1,
                                      const hidl_string& arg2) {
    // The hidl_strings are converted to std::string for Dumpsys's parameters.
    const std::string command = cmd;
    const std::string first = arg1;
    const std::string second = arg2;
    return gScheduler->Dumpsys(command, first, second);
}

}  // namespace implementation
}  // namespace V1_0
}  // namespace brain
}  // namespace hardware
}  // namespace velmora
}  // namespace vendor
