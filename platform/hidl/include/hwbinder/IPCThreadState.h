// The calling thread's view of the transport: who is calling, and joining the thread pool.
#pragma once

#include <sys/types.h>

#include <vendor_export.h>

namespace android {
namespace hardware {

class VENDOR_EXPORT IPCThreadState {
  public:
    static IPCThreadState* self();

    // The process and user id of the caller of the transaction this thread is serving
    // (from the connection's peer credentials); this process' own ids outside a transaction.
    pid_t getCallingPid() const;
    uid_t getCallingUid() const;

    // Serves transactions on this thread until the process ends.
    void joinThreadPool(bool isMain = true);

    // Nothing is buffered: kept for the platform's signature.
    void flushCommands() {}

    // Set by the transport around each transaction it serves.
    void setCallingIdentity(pid_t pid, uid_t uid);
    void clearCallingIdentity();

  private:
    pid_t mCallingPid = -1;
    uid_t mCallingUid = static_cast<uid_t>(-1);
    bool mInTransaction = false;
};

}  // namespace hardware
}  // namespace android
