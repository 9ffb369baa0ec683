// lshal: lists the registered services with the pid of the process serving each.
//
//   lshal [--help]
//
// Exit codes: 0 listed, 1 no service manager (with a one-line reason), 2 bad arguments.
#include <cstdio>
#include <cstring>

#include <android/hidl/manager/1.0/IServiceManager.h>
#include <hidl/ServiceManagement.h>

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hidl::manager::V1_0::IServiceManager;

namespace {

// Printed to stdout for --help and to stderr after a usage error.
constexpr char kUsage[] =
    "usage: lshal\n"
    "Lists the services registered with the service manager under VENDOR_ROOT: the serving\n"
    "process, the interface and the instance name.\n";

}  // namespace

int main(int argc, char** argv) {
    // Exactly one argument, and it is --help or -h: usage and exit 0.
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(kUsage, stdout);
        return 0;
    }
    // Any other argument count is a usage error, exit 2.
    if (argc != 1) {
        fprintf(stderr, "lshal: takes no arguments\n%s", kUsage);
        return 2;
    }
    // A null manager means none could be reached: exit 1.
    sp<IServiceManager> sm = ::android::hardware::defaultServiceManager();
    if (sm == nullptr) {
        fprintf(stderr, "lshal: no service manager is running\n");
        return 1;
    }
    // Prints a header, then one line per registration with the pid recorded when it was added.
    auto ret = sm->debugDump([](const hidl_vec<IServiceManager::InstanceDebugInfo>& infos) {
        printf("%-8s %-64s %s\n", "PID", "Interface", "Instance");
        for (const auto& info : infos) {
            printf("%-8d %-64s %s\n", info.pid, info.interfaceName.c_str(),
                   info.instanceName.c_str());
        }
    });
    // A failed transaction prints its description and exits 1.
    if (!ret.isOk()) {
        fprintf(stderr, "lshal: %s\n", ret.description().c_str());
        return 1;
    }
    return 0;
}
