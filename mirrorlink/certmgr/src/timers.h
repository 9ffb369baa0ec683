// The manager's timer framework and its two timers.
//
// The handle's timer fields change only under the install lock. A framework's uninit waits
// for a running callback, and callbacks take the install lock, so timers are taken out of
// the handle under the lock (DetachTimers) and freed after it is released (FreeTimers).
#pragma once

#include "mlcert/cert_mgr_types.h"

namespace mlcert {

struct TimerSet {
    oxel_osal_timer_framework* framework = nullptr;
    oxel_osal_timer* retrieval = nullptr;
    oxel_osal_timer* revocation = nullptr;
};

// Timer period (and framework tick) for the connection status.
uint32_t TimerPeriodMs(uint8_t connected);
uint32_t FrameworkTickMs(uint8_t connected);

TimerSet DetachTimers(CertmgrHandle* handle);
void FreeTimers(const TimerSet& timers);
// Makes and starts the framework and both timers for the handle's connection status; the
// handle must hold none (detach them first). On failure nothing is left and the failed
// call's code is returned.
uint32_t CreateTimers(CertmgrHandle* handle);
// Stops one of the handle's timers and starts it again with the status's period (nothing
// when the timers do not exist). The caller holds the install lock.
void RearmTimer(CertmgrHandle* handle, bool retrieval);

}  // namespace mlcert
