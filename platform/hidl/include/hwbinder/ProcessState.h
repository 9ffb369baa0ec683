// The process' side of the transport: its thread pool and its own endpoint.
//
// Each process that serves objects listens on one AF_UNIX stream socket under
// RootPath("/dev/hwbinder") (directory mode 0770, socket mode 0660, set explicitly). The
// threads of the pool serve incoming transactions, at most one transaction per thread at a
// time; a thread that calls out reads its own reply, so a pool of one thread can still make
// calls of its own.
#pragma once

#include <cstddef>

#include <hwbinder/Binder.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <vendor_export.h>

namespace android {
namespace hardware {

class VENDOR_EXPORT ProcessState : public virtual RefBase {
  public:
    static sp<ProcessState> self();

    // At most maxThreads transactions run at once; with callerJoinsPool the caller will
    // be one of them (joinThreadPool), so maxThreads - 1 threads are started. Only the first
    // call before the pool starts counts. Returns OK, or INVALID_OPERATION once started.
    status_t setThreadPoolConfiguration(size_t maxThreads, bool callerJoinsPool);
    size_t getMaxThreads() const;

    // Starts the pool's own threads (once; later calls do nothing). Without a
    // configuration the pool has one thread.
    void startThreadPool();

    // Makes this process the service manager, serving root at the fixed socket
    // RootPath("/dev/hwbinder/manager"). Call before anything else of the transport.
    // OK, or ALREADY_EXISTS when a live manager holds the socket, or the socket error.
    status_t becomeContextManager(const sp<BHwBinder>& root);

  protected:
    ~ProcessState() override;

  private:
    friend class IPCThreadState;
    ProcessState();
};

}  // namespace hardware
}  // namespace android
