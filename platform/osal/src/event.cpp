/*
 * Implements counting events that threads use to signal each other. Each set adds one to a pending
 * count under the event's lock and wakes one waiter. A wait blocks until the count is above zero,
 * its time limit passes or its thread is cancelled. A wait with clear non-zero takes one set off
 * the count, and clear empties the count at once.
 */
#include <new>

#include <utils/Condition.h>
#include <utils/Mutex.h>
#include <utils/Timers.h>

#include "oxel_osal_event.h"
#include "thread_control.h"

struct oxel_osal_event final : public osal::CancelWaker {
    android::Mutex lock;
    android::Condition changed;
    uint64_t pending = 0;  // sets not yet taken by a wait; guarded by lock

    // The lock is taken before the broadcast, so a waiter that has checked for cancellation but
    // not yet begun waiting still holds the lock and cannot miss this wake.
    void WakeForCancel() override {
        android::Mutex::Autolock hold(lock);
        changed.broadcast();
    }
};

namespace {

// Real time: event waits are never shortened by a test's fake clock.
nsecs_t RealNowNs() {
    // BOOTTIME keeps counting while the device is suspended, so a deadline that passed during
    // sleep expires at once on resume.
    return systemTime(SYSTEM_TIME_BOOTTIME);
}

}  // namespace

extern "C" {

uint32_t oxel_osal_event_create(oxel_osal_event** event) {
    if (event == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    *event = new (std::nothrow) oxel_osal_event;
    return *event != nullptr ? OXEL_OSAL_SUCCESS : OXEL_OSAL_ERROR_NO_MEMORY;
}

uint32_t oxel_osal_event_destroy(oxel_osal_event* event) {
    if (event == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    delete event;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_event_set_with_flag(oxel_osal_event* event, uint32_t /*flag*/) {
    if (event == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    android::Mutex::Autolock hold(event->lock);
    event->pending++;
    event->changed.signal();
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_event_waitset_with_flag(oxel_osal_event* event, int32_t timeout_ms,
                                           uint32_t clear) {
    if (event == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    // Registers the event for the length of this wait, so cancelling the thread can reach
    // WakeForCancel and end the wait.
    osal::WaitRegistration registration(event);
    const nsecs_t deadline = timeout_ms < 0 ? 0 : RealNowNs() + ms2ns(timeout_ms);
    android::Mutex::Autolock hold(event->lock);
    // The count is tested before cancellation, so a cancelled thread still takes a set that is
    // already pending. The remaining time is worked out again after every wake: with 50 ms and a
    // wake at 20 ms, the next wait lasts 30 ms.
    while (event->pending == 0) {
        if (osal::CurrentThreadCancelled()) return OXEL_OSAL_ERROR_CANCELLED;
        if (timeout_ms < 0) {
            event->changed.wait(event->lock);
            continue;
        }
        nsecs_t left = deadline - RealNowNs();
        if (left <= 0) return OXEL_OSAL_ERROR_TIMEOUT;
        event->changed.waitRelative(event->lock, left);
    }
    // Without clear the set stays counted, so the next wait returns at once as well.
    if (clear != 0) event->pending--;
    return OXEL_OSAL_SUCCESS;
}

uint32_t oxel_osal_event_clear(oxel_osal_event* event) {
    if (event == nullptr) return OXEL_OSAL_ERROR_BAD_ARGUMENT;
    android::Mutex::Autolock hold(event->lock);
    event->pending = 0;
    return OXEL_OSAL_SUCCESS;
}

}  // extern "C"
