// vendor.velmora.hardware.brain@1.0-service: creates the brain service, registers it as
// "default" and serves it on a pool of 3 binder threads (the main thread among them).
#define LOG_TAG "vendor.velmora.hardware.brain@1.0-service"

#include <hidl/HidlTransportSupport.h>
#include <log/log.h>

#include "ServiceMessages.h"
#include "VelmoraBrain.h"

using ::android::OK;
using ::android::sp;
using ::android::hardware::configureRpcThreadpool;
using ::android::hardware::joinRpcThreadpool;
using ::vendor::velmora::hardware::brain::V1_0::implementation::VelmoraBrain;

int main() {
    const sp<VelmoraBrain> service = VelmoraBrain::getInstance();
    configureRpcThreadpool(3, true /* callerWillJoin */);
    if (service == nullptr) {
        ALOGE("%s", ::android::durazozavid::msg::kNoInstance);
    } else if (service->registerAsService("default") != OK) {
        return 1;
    }
    joinRpcThreadpool();
    return 0;
}
