// hwservicemanager: the service manager daemon.
//
//   hwservicemanager [--ready-fd N] | --help
//
// Serves the registry at RootPath("/dev/hwbinder/manager") until killed. With --ready-fd,
// writes one byte to descriptor N (and closes it) once clients can reach it.
#define LOG_TAG "hwservicemanager"

#include <unistd.h>
#include <cstdlib>
#include <cstring>

#include <android/hidl/manager/1.0/BnHwServiceManager.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/ProcessState.h>
#include <log/log.h>

#include "ServiceManager.h"

using ::android::sp;
using ::android::hardware::ProcessState;
using ::android::hidl::manager::implementation::ServiceManager;
using ::android::hidl::manager::V1_0::BnHwServiceManager;

int main(int argc, char** argv) {
    int readyFd = -1;
    static const char kUsage[] =
        "usage: hwservicemanager [--ready-fd N]\n"
        "Serves the service registry at $VENDOR_ROOT/dev/hwbinder/manager until killed; with\n"
        "--ready-fd, writes one byte to descriptor N once clients can reach it.\n";
    // --ready-fd needs a following value; when it is the last argument, it falls through to the
    // unknown-argument error and exit 2.
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--ready-fd") == 0 && i + 1 < argc) {
            readyFd = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(kUsage, stdout);
            return 0;
        } else {
            fprintf(stderr, "hwservicemanager: unknown argument %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    ::android::hardware::configureRpcThreadpool(4, true /* callerWillJoin */);
    sp<ServiceManager> manager = new ServiceManager();
    sp<BnHwServiceManager> root = new BnHwServiceManager(manager);
    ::android::status_t err = ProcessState::self()->becomeContextManager(root);
    if (err != ::android::OK) {
        ALOGE("Cannot become the service manager: %d", err);
        return 1;
    }
    ProcessState::self()->startThreadPool();
    // Readiness is reported only after the socket is served and the pool is running, so a waiting
    // parent can connect at once.
    if (readyFd >= 0) {
        char ready = 1;
        if (write(readyFd, &ready, 1) != 1) ALOGW("Cannot report readiness");
        close(readyFd);
    }
    ALOGI("Service manager running");
    ::android::hardware::joinRpcThreadpool();
    return 0;
}
