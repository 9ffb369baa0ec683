// lshal: lists the registered services with the pid of the process serving each.
#include <cstdio>

#include <android/hidl/manager/1.0/IServiceManager.h>
#include <hidl/ServiceManagement.h>

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hidl::manager::V1_0::IServiceManager;

int main() {
    sp<IServiceManager> sm = ::android::hardware::defaultServiceManager();
    if (sm == nullptr) {
        fprintf(stderr, "lshal: no service manager is running\n");
        return 1;
    }
    auto ret = sm->debugDump([](const hidl_vec<IServiceManager::InstanceDebugInfo>& infos) {
        printf("%-8s %-64s %s\n", "PID", "Interface", "Instance");
        for (const auto& info : infos) {
            printf("%-8d %-64s %s\n", info.pid, info.interfaceName.c_str(),
                   info.instanceName.c_str());
        }
    });
    if (!ret.isOk()) {
        fprintf(stderr, "lshal: %s\n", ret.description().c_str());
        return 1;
    }
    return 0;
}
