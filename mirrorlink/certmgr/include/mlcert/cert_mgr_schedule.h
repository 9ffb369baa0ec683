// The revocation schedule: one step per application, the revocation timer, the
// zero-query-period thread and the timers of the handle.
#pragma once

#include "cert_mgr_attributes.h"
#include "cert_mgr_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Seconds after which an entry in 6M fails (90% of 183 days).
#define MLS_CERT_MGR_SIX_MONTH_LIMIT 14230080

// One step for one application: moves its state by the time since its last good OCSP
// answer, asks the responder when its query period has run out, writes the entry back and
// tells the host of a status change.
VENDOR_EXPORT uint32_t mls_cert_mgr_perform_revocation(CertmgrHandle* handle, const char* chainPath,
                                                       RevocationAttributes* entry);
// Revocation timer callback: a step for every entry with a query period.
VENDOR_EXPORT void certi_mgr_revocation_cb(void* handle);
// Thread entry: a step for every entry whose query period is 0 (without the install lock).
VENDOR_EXPORT void* certi_mgr_zero_query_period_revocation_thread(void* handle);
// Makes the timers anew for the connection status. The caller must not hold the install
// lock (old timers are freed, which waits for a running callback).
VENDOR_EXPORT uint32_t mls_cert_mgr_timers_create(CertmgrHandle* handle);
// Frees the timers; the same rule.
VENDOR_EXPORT void mls_cert_mgr_timers_free(CertmgrHandle* handle);

#ifdef __cplusplus
}
#endif
