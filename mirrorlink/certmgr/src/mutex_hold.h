// Holds an OS-layer mutex for a scope.
#pragma once

#include "oxel_osal_mutex.h"

namespace mlcert {

class MutexHold {
  public:
    explicit MutexHold(oxel_osal_mutex* mutex) : mutex_(mutex) { oxel_osal_mutex_lock(mutex_); }
    ~MutexHold() { oxel_osal_mutex_unlock(mutex_); }
    MutexHold(const MutexHold&) = delete;
    MutexHold& operator=(const MutexHold&) = delete;

  private:
    oxel_osal_mutex* mutex_;
};

}  // namespace mlcert
