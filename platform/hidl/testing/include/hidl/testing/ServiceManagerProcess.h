// Test support: runs the service manager daemon (hwservicemanager) for a test.
//
// The daemon starts under the current VENDOR_ROOT (set it first, e.g. with
// platform::TempRoot) and the constructor returns once clients can reach it.
#pragma once

#include <sys/types.h>

namespace android {
namespace hardware {
namespace testing {

class ServiceManagerProcess {
  public:
    ServiceManagerProcess();
    // Kills the daemon (SIGKILL) and reaps it.
    ~ServiceManagerProcess();
    ServiceManagerProcess(const ServiceManagerProcess&) = delete;
    ServiceManagerProcess& operator=(const ServiceManagerProcess&) = delete;

    // True once the daemon serves.
    bool ok() const { return mReady; }
    pid_t pid() const { return mPid; }
    // Stops the daemon now (as kill -9 would).
    void kill();

  private:
    pid_t mPid = -1;
    bool mReady = false;
};

// The path of the daemon program of this build.
const char* serviceManagerPath();
// The path of the listing tool of this build.
const char* lshalPath();

}  // namespace testing
}  // namespace hardware
}  // namespace android
