// Entry point of vendor.velmora.zezodazoz.engineer@1.0-service.
#define LOG_TAG "vendor.velmora.zezodazoz.engineer@1.0-service"

#include <hidl/HidlTransportSupport.h>
#include <log/log.h>

#include "Engineer.h"

using ::android::sp;
using ::android::hardware::configureRpcThreadpool;
using ::android::hardware::joinRpcThreadpool;
using ::vendor::velmora::zezodazoz::engineer::V1_0::IEngineer;
using ::vendor::velmora::zezodazoz::engineer::V1_0::implementation::Engineer;

int main() {
    sp<IEngineer> service = new Engineer();
    // One binder thread, this one: calls are served one at a time, in arrival order.
    configureRpcThreadpool(1, true);
    if (service->registerAsService("default") != ::android::OK) {
        ALOGE("Could not register service.");
        return 1;
    }
    joinRpcThreadpool();
    ALOGE("Service exited!");
    return 1;
}
