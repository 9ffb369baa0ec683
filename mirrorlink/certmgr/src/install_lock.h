// Holds one of a handle's locks for a scope.
#pragma once

#include "mlcert/cert_mgr_types.h"
#include "mutex_hold.h"

namespace mlcert {

// The install lock: retrievals, timer callbacks and the entry points that change the lists.
class InstallLock : public MutexHold {
  public:
    explicit InstallLock(CertmgrHandle* handle) : MutexHold(handle->install_mutex) {}
};

// The removal lock: an uninstall's removal of an application's entries and files is one step
// for a writer that runs without the install lock (the zero-query-period thread). Taken after
// the install lock when both are held.
class RemovalLock : public MutexHold {
  public:
    explicit RemovalLock(CertmgrHandle* handle) : MutexHold(handle->removal_mutex) {}
};

}  // namespace mlcert
