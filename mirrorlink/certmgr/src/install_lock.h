// Holds a handle's install lock for a scope.
#pragma once

#include "mlcert/cert_mgr_types.h"

namespace mlcert {

class InstallLock {
  public:
    explicit InstallLock(CertmgrHandle* handle) : mutex_(handle->install_mutex) {
        oxel_osal_mutex_lock(mutex_);
    }
    ~InstallLock() { oxel_osal_mutex_unlock(mutex_); }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;

  private:
    oxel_osal_mutex* mutex_;
};

}  // namespace mlcert
