// ProcessState and IPCThreadState: the pool configuration and the calling identity.
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/ProcessState.h>

#include <unistd.h>
#include <mutex>

#include "Runtime.h"
#include "Server.h"

namespace android {
namespace hardware {

// Created once under a static mutex. The extra strong reference is never released, so no returned
// sp can delete the instance.
sp<ProcessState> ProcessState::self() {
    static std::mutex lock;
    static ProcessState* instance = nullptr;
    std::lock_guard<std::mutex> guard(lock);
    if (instance == nullptr) {
        instance = new ProcessState();
        instance->incStrong(instance);  // lives as long as the process
    }
    return instance;
}

ProcessState::ProcessState() = default;
ProcessState::~ProcessState() = default;

// Pool settings go straight to the runtime's server; ProcessState itself stores none.
status_t ProcessState::setThreadPoolConfiguration(size_t maxThreads, bool callerJoinsPool) {
    return details::Runtime::get().server().configure(maxThreads, callerJoinsPool);
}

size_t ProcessState::getMaxThreads() const {
    return details::Runtime::get().server().maxThreads();
}

void ProcessState::startThreadPool() {
    details::Runtime::get().server().start();
}

status_t ProcessState::becomeContextManager(const sp<BHwBinder>& root) {
    status_t err = details::Runtime::get().becomeContextManager(root);
    // -EADDRINUSE from the runtime becomes ALREADY_EXISTS; every other code passes through.
    return err == -EADDRINUSE ? ALREADY_EXISTS : err;
}

IPCThreadState* IPCThreadState::self() {
    // One state per thread, so the calling identity is kept separately for each thread.
    static thread_local IPCThreadState state;
    return &state;
}

// Outside a transaction, this process's own pid and uid are reported.
pid_t IPCThreadState::getCallingPid() const {
    return mInTransaction ? mCallingPid : getpid();
}

uid_t IPCThreadState::getCallingUid() const {
    return mInTransaction ? mCallingUid : getuid();
}

// isMain is ignored; the thread joins the runtime's server.
void IPCThreadState::joinThreadPool(bool /*isMain*/) {
    details::Runtime::get().server().join();
}

// Marks this thread as inside a transaction. clearCallingIdentity must follow, or later queries on
// the thread keep seeing this caller.
void IPCThreadState::setCallingIdentity(pid_t pid, uid_t uid) {
    mCallingPid = pid;
    mCallingUid = uid;
    mInTransaction = true;
}

void IPCThreadState::clearCallingIdentity() {
    mInTransaction = false;
}

}  // namespace hardware
}  // namespace android
