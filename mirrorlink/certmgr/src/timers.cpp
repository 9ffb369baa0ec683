/*
 * Creates, rearms and releases the handle's timer framework and its retrieval and revocation
 * timers, each of which calls back with the handle. CreateTimers builds everything in a local
 * TimerSet and copies it into the handle only once every step has succeeded. Teardown has two
 * steps: DetachTimers empties the handle's fields under the install lock, and FreeTimers releases
 * the detached set after that lock is dropped.
 */
#include "timers.h"

#include "log.h"
#include "mlcert/cert_mgr_retrieval.h"
#include "mlcert/cert_mgr_schedule.h"

namespace mlcert {

// Any nonzero status counts as connected: 30000 ms (30 seconds) then, 1800000 ms (30 minutes)
// otherwise.
uint32_t TimerPeriodMs(uint8_t connected) {
    return connected ? 30000 : 1800000;
}

// Connected, the 5000 ms tick divides the 30 second period six times; unconnected, the tick equals
// the 30 minute period.
uint32_t FrameworkTickMs(uint8_t connected) {
    return connected ? 5000 : 1800000;
}

TimerSet DetachTimers(CertmgrHandle* handle) {
    TimerSet timers{handle->timer_framework, handle->retrieval_timer, handle->revocation_timer};
    handle->timer_framework = nullptr;
    handle->retrieval_timer = nullptr;
    handle->revocation_timer = nullptr;
    return timers;
}

// Each timer is freed before the framework is uninitialised. A failed free is only logged, and the
// uninit still runs.
void FreeTimers(const TimerSet& timers) {
    if (timers.framework == nullptr) return;
    if (timers.retrieval != nullptr &&
        oxel_osal_timer_free(timers.framework, timers.retrieval) != 0) {
        MGR_LOGE("Retrieval timer free Failed!!");
    }
    if (timers.revocation != nullptr &&
        oxel_osal_timer_free(timers.framework, timers.revocation) != 0) {
        MGR_LOGE("Revocation timer free Failed!!");
    }
    oxel_osal_timer_framework_uninit(timers.framework);
}

uint32_t CreateTimers(CertmgrHandle* handle) {
    uint32_t period = TimerPeriodMs(handle->ml_connection_status);
    TimerSet made;
    uint32_t rc = oxel_osal_timer_framework_init(FrameworkTickMs(handle->ml_connection_status),
                                                 &made.framework);
    if (rc != 0) {
        MGR_LOGE("Timer framework initialization failed!!");
        return rc;
    }
    // The revocation timer is made only after the retrieval timer has started. On any failure,
    // made holds just what exists, and FreeTimers skips the null members.
    rc = oxel_osal_timer_create(made.framework, "CertRetrive_Timer", 1, period, period,
                                certi_mgr_retrieval_cb, handle, &made.retrieval);
    if (rc != 0) {
        MGR_LOGE("Retrieval timer create failed!!");
    } else if ((rc = oxel_osal_timer_start(made.framework, made.retrieval, period)) != 0) {
        MGR_LOGE("Retrieval timer start failed!!");
    } else {
        MGR_LOGD("Started retrieval timer Handle = %p", static_cast<void*>(made.retrieval));
        rc = oxel_osal_timer_create(made.framework, "CertRevocation_Timer", 1, period, period,
                                    certi_mgr_revocation_cb, handle, &made.revocation);
        if (rc != 0) {
            MGR_LOGE("Revocation timer create failed!!");
        } else if ((rc = oxel_osal_timer_start(made.framework, made.revocation, period)) != 0) {
            MGR_LOGE("Revocation timer start failed!!");
        } else {
            MGR_LOGD("Started revocation timer Handle = %p", static_cast<void*>(made.revocation));
        }
    }
    if (rc != 0) {
        FreeTimers(made);
        return rc;
    }
    // The handle's fields are written only on success, so a failed call leaves them as they were,
    // which is null by the precondition.
    handle->timer_framework = made.framework;
    handle->retrieval_timer = made.retrieval;
    handle->revocation_timer = made.revocation;
    return 0;
}

void RearmTimer(CertmgrHandle* handle, bool retrieval) {
    oxel_osal_timer* timer = retrieval ? handle->retrieval_timer : handle->revocation_timer;
    if (handle->timer_framework == nullptr || timer == nullptr) return;
    // A failed stop is only logged; the start still runs, with the period of the current
    // connection status.
    if (oxel_osal_timer_stop(handle->timer_framework, timer) != 0) {
        MGR_LOGE("oxel_osal_timer_stop failed!!!");
    }
    if (oxel_osal_timer_start(handle->timer_framework, timer,
                              TimerPeriodMs(handle->ml_connection_status)) != 0) {
        MGR_LOGE("oxel_osal_timer_start failed!!!");
    }
}

}  // namespace mlcert
