// The brain service's HIDL front end: serves IVelmoraBrain and forwards every call, on the
// calling binder thread and synchronously, to the scheduler (DURazozavid), which serialises them.
// It holds no state of its own.
#pragma once

#include <utils/StrongPointer.h>
#include <vendor/velmora/hardware/brain/1.0/IVelmoraBrain.h>

#include "DURazozavid.h"

namespace vendor {
namespace velmora {
namespace hardware {
namespace brain {
namespace V1_0 {
namespace implementation {

class VelmoraBrain : public IVelmoraBrain {
  public:
    // The process's instance; the first call creates it and the scheduler, whose threads start
    // at once. Called from main before any binder thread runs.
    static ::android::sp<VelmoraBrain> getInstance();
    // The scheduler the instance forwards to (null before getInstance).
    static ::android::sp<::android::durazozavid::DURazozavid> getScheduler();

    ::android::hardware::Return<void> notifyAppResume(
        const ::android::hardware::hidl_string& packageName, uint32_t pid) override;
    ::android::hardware::Return<void> notifyAppPause(
        const ::android::hardware::hidl_string& packageName, uint32_t pid) override;
    ::android::hardware::Return<void> notifyAppDied(
        const ::android::hardware::hidl_string& packageName, uint32_t pid) override;
    // 0 for a handled command, -1 otherwise.
    ::android::hardware::Return<int32_t> dumpsys(
        const ::android::hardware::hidl_string& cmd, const ::android::hardware::hidl_string& arg1,
        const ::android::hardware::hidl_string& arg2) override;
};

}  // namespace implementation
}  // namespace V1_0
}  // namespace brain
}  // namespace hardware
}  // namespace velmora
}  // namespace vendor
