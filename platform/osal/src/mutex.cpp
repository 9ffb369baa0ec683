#include <new>

#include <utils/Mutex.h>

#include "oxel_osal_mutex.h"

struct oxel_osal_mutex {
    android::Mutex lock;
};

extern "C" {

uint32_t oxel_osal_mutex_create(oxel_osal_mutex** mutex) {
    if (mutex == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    *mutex = new (std::nothrow) oxel_osal_mutex;
    return *mutex != nullptr ? OXEL_OSAL_SUCCESS : OXEL_OSAL_ERROR_NO_MEMORY;
}

uint32_t oxel_osal_mutex_destroy(oxel_osal_mutex* mutex) {
    if (mutex == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    delete mutex;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_mutex_lock(oxel_osal_mutex* mutex) {
    if (mutex == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    return mutex->lock.lock() == android::OK ? OXEL_OSAL_SUCCESS : OXEL_OSAL_ERROR_FAILURE;
}

uint32_t oxel_osal_mutex_unlock(oxel_osal_mutex* mutex) {
    if (mutex == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    mutex->lock.unlock();
    return OXEL_OSAL_SUCCESS;
}

}  // extern "C"
