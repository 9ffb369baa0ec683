#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>

#include <utils/Condition.h>
#include <utils/Mutex.h>

#include "oxel_osal_mutex.h"

struct oxel_osal_mutex {
    android::Mutex lock;
    // A timed locker tries the lock and sleeps on this condition until an unlock wakes it:
    // every wait is then one of a plain mutex or condition, which the ThreadSanitizer follows
    // (it does not follow a timed lock on the monotonic clock).
    android::Mutex gate;
    android::Condition unlocked;
    std::atomic<int> timed_lockers{0};
};

namespace {
// A timed locker also looks again this often, whatever it was told.
constexpr std::chrono::milliseconds kTimedLockSlice{10};
}  // namespace

extern "C" {

uint32_t oxel_osal_mutex_create(oxel_osal_mutex** mutex) {
    if (mutex == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    *mutex = new (std::nothrow) oxel_osal_mutex;
    return *mutex != nullptr ? OXEL_OSAL_SUCCESS : OXEL_OSAL_ERROR_NO_MEMORY;
}

uint32_t oxel_osal_mutex_destroy(oxel_osal_mutex* mutex) {
    if (mutex == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // An unlock that woke timed lockers may still be leaving the gate.
    { android::AutoMutex gate(mutex->gate); }
    delete mutex;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_mutex_lock(oxel_osal_mutex* mutex) {
    if (mutex == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    return mutex->lock.lock() == android::OK ? OXEL_OSAL_SUCCESS : OXEL_OSAL_ERROR_FAILURE;
}

uint32_t oxel_osal_mutex_lock_within(oxel_osal_mutex* mutex, int32_t timeout_ms) {
    if (mutex == nullptr || timeout_ms < 0) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    if (mutex->lock.tryLock() == android::OK) return OXEL_OSAL_SUCCESS;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    android::AutoMutex gate(mutex->gate);
    ++mutex->timed_lockers;
    uint32_t rc = OXEL_OSAL_ERROR_TIMEOUT;
    for (;;) {
        if (mutex->lock.tryLock() == android::OK) {
            rc = OXEL_OSAL_SUCCESS;
            break;
        }
        const Clock::duration left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) break;
        const auto wait = std::min<Clock::duration>(left, kTimedLockSlice);
        mutex->unlocked.waitRelative(
            mutex->gate, std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count());
    }
    --mutex->timed_lockers;
    return rc;
}

uint32_t oxel_osal_mutex_unlock(oxel_osal_mutex* mutex) {
    if (mutex == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // Nothing of the mutex is touched after the unlock, unless under the gate, which destroy
    // takes first: a thread that takes the mutex next may destroy it at once. A timed locker
    // that comes between the look and the unlock sees the mutex free at its next slice.
    if (mutex->timed_lockers.load() == 0) {
        mutex->lock.unlock();
        return OXEL_OSAL_SUCCESS;
    }
    android::AutoMutex gate(mutex->gate);
    mutex->lock.unlock();
    mutex->unlocked.broadcast();
    return OXEL_OSAL_SUCCESS;
}

}  // extern "C"
