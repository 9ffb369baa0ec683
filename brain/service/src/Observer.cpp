// Reads performance samples from the kestrel device on its own thread and hands each one to the
// WorkerThread registered for the sample's pid, unless the bypass flag is set, in which case the
// sample is read and dropped. The pid-to-worker map is shared with the registering callers under
// listenerLock_. Stop must be used to end the thread: it wakes any retry wait, shuts the device
// descriptor down, joins the thread, and empties the map.
#define ATRACE_TAG ATRACE_TAG_ALWAYS

#include "Observer.h"

#include <fcntl.h>
#include <kestrel/kt_device.h>
#include <sys/socket.h>
#include <utils/ThreadDefs.h>
#include <utils/Trace.h>

#include <algorithm>

#include "ServiceMessages.h"
#include "Utils.h"
#include "WorkerThread.h"

namespace android {
namespace durazozavid {

Observer::Observer() : Thread(true), listeners_(nullptr) {}

void Observer::Update(const PERF_SAMPLE* sample) {
    Mutex::Autolock lock(listenerLock_);
    ATRACE_NAME("Update");
    // listeners_ was built with nullptr as its null value, so an unknown pid yields nullptr and
    // the sample is dropped.
    const sp<WorkerThread>& worker = listeners_.valueFor(static_cast<int>(sample->pid));
    if (worker != nullptr) worker->Update(*sample);
}

void Observer::RegisterListener(int pid, const sp<WorkerThread>& worker) {
    Mutex::Autolock lock(listenerLock_);
    // A second registration for the same pid replaces the earlier worker.
    listeners_.replaceValueFor(pid, worker);
    AIS_LOGD(msg::kRegisterListener, pid);
}

void Observer::UnregisterListener(int pid, const sp<WorkerThread>& /*worker*/) {
    Mutex::Autolock lock(listenerLock_);
    listeners_.removeItem(pid);
    AIS_LOGD(msg::kUnregisterListener, pid);
}

bool Observer::HasListener(int pid) {
    Mutex::Autolock lock(listenerLock_);
    return listeners_.indexOfKey(pid) >= 0;
}

void Observer::pause(int64_t duration_ns) {
    Mutex::Autolock lock(pauseMutex_);
    // exitPending is checked under pauseMutex_, and Stop broadcasts under the same mutex after
    // requestExit, so a wait cannot begin after the wake-up it needs.
    if (exitPending()) return;
    pauseCondition_.waitRelative(pauseMutex_, duration_ns);
}

bool Observer::threadLoop() {
    AIS_LOGD(msg::kObserverLoopStart, fd_.load());
    // Each call makes one open attempt; on failure it waits kOpenRetry_ns and returns true so the
    // Thread calls it again.
    const int fd = kestrel::OpenDevice(kestrel::kDevicePath, O_WRONLY);
    if (fd < 0) {
        fd_.store(-1);
        AIS_LOGE("%s", msg::kOpenDeviceFail);
        pause(kOpenRetry_ns);
        return !exitPending();
    }
    fd_.store(fd);
    AIS_LOGD("%s", msg::kOpenDeviceSuccess);

    PERF_SAMPLE buffer{};
    int64_t retry_ns = 0;
    while (!exitPending()) {
        if (kestrel::DeviceIoctl(fd, kPerfSampleRequest, &buffer) != 0) {
            // The wait after failed reads starts at kFirstReadRetry_ns, then doubles (F, 2F, 4F,
            // ...) up to kMaxReadRetry_ns, and goes back to zero after the next successful read.
            retry_ns =
                std::min(retry_ns == 0 ? kFirstReadRetry_ns : retry_ns * 2, kMaxReadRetry_ns);
            pause(retry_ns);
            continue;
        }
        retry_ns = 0;
        if (!bypass_.load()) Update(&buffer);
    }
    fd_.store(-1);
    kestrel::CloseDevice(fd);
    return false;
}

void Observer::Stop() {
    requestExit();
    {
        Mutex::Autolock lock(pauseMutex_);
        pauseCondition_.broadcast();
    }
    const int fd = fd_.load();
    // Shutting the descriptor down lets a DeviceIoctl call blocked on it return, so the loop can
    // see exitPending before join.
    if (fd >= 0) shutdown(fd, SHUT_RDWR);
    join();
    Mutex::Autolock lock(listenerLock_);
    listeners_.clear();
}

}  // namespace durazozavid
}  // namespace android
