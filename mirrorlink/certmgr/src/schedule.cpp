// The revocation schedule: one step per application, the revocation timer callback and the
// zero-query-period thread.
#include <stdlib.h>

#include <memory>
#include <new>
#include <string>

#include "attribute_replace.h"
#include "cert_items.h"
#include "chain_parts.h"
#include "events.h"
#include "install_lock.h"
#include "log.h"
#include "mlcert/cert_mgr_ocsp.h"
#include "mlcert/cert_mgr_schedule.h"
#include "mlcert/cert_mgr_validation.h"
#include "mlcert/mls_cert_mgr.h"
#include "ocsp_check.h"
#include "oxel_osal_thread.h"
#include "oxel_osal_time.h"
#include "pause_points.h"
#include "revocation_state.h"
#include "settings.h"
#include "timers.h"

namespace mlcert {
namespace {

bool Developer(const RevocationAttributes& entry) {
    return entry.appType == APP_TYPE_DEVELOPER;
}

// Writes the entry back. A step never creates one: an entry that an uninstall removed while
// the step ran without the install lock (the zero-query-period thread) stays gone, and the
// result is CERT_STORE_NOT_FOUND.
uint32_t WriteEntry(CertmgrHandle* handle, const RevocationAttributes& entry) {
    uint32_t rc = ReplaceRevocationEntry(handle->store, &entry);
    // NOT_FOUND goes back to the caller, which stops there without telling the host.
    if (rc == CERT_STORE_NOT_FOUND) {
        MGR_LOGI("App %u was removed during its revocation step, not written back", entry.appID);
    } else if (rc != 0) {
        MGR_LOGE("cert_mgr_update_revocation_attributes failed!!!");
    } else {
        MGR_LOGD("cert_mgr_update_revocation_attributes Done!!!");
    }
    return rc;
}

// Removes the application's revocation entry. True when it was gone already: an uninstall
// beside a step without the install lock (the zero-query-period thread) removed it, and the
// host hears nothing more of the application.
bool RemovedMeanwhile(CertmgrHandle* handle, uint32_t app_id) {
    uint32_t rc = cert_mgr_remove_revocation_attributes(handle->store, app_id);
    // NO_ENTRIES counts the same way: an empty store means this entry was removed too.
    return rc == CERT_STORE_NOT_FOUND || rc == CERT_STORE_NO_ENTRIES;
}

void LogUnchanged(uint32_t state) {
    switch (state) {
        case REVOCATION_STATUS_QUERY:
            MGR_LOGD(
                "Elapsed Time is not yet crossed 90 percentage of Query/RGrace/NRGgrace "
                "period!!!");
            break;
        case REVOCATION_STATUS_RGRACE:
            MGR_LOGD("Elapsed Time is not yet crossed 90 percentage of rgrace/nrgrace period!!!");
            break;
        case REVOCATION_STATUS_NRGRACE:
            MGR_LOGD("Elapsed Time is not yet crossed 90 percentage of nrgrace period!!!");
            break;
        case REVOCATION_STATUS_6M:
            MGR_LOGD("Elapsed Time is not yet crossed 90 percentage of 6 month period!!!");
            break;
        default:
            MGR_LOGD("Default!!");
            break;
    }
}

// Applies the decision on an OCSP answer to the store and tells the host. An entry that an
// uninstall removed meanwhile (beside the zero-query-period thread, which runs without the
// install lock) stays removed, and the host hears nothing more of the application.
uint32_t ApplyAnswer(CertmgrHandle* handle, const AnswerDecision& decision,
                     const LoadedChain& chain, uint32_t status_before) {
    const RevocationAttributes& entry = decision.entry;
    if (decision.note != nullptr) MGR_LOGD("%s", decision.note);
    if (decision.unexpected) MGR_LOGE("default, it should never come here!!");
    switch (decision.action) {
        case AnswerAction::kRemove:
        case AnswerAction::kRemoveBoth: {
            // For kRemoveBoth the retrieval entry is removed even when the revocation entry was
            // already gone.
            bool gone = RemovedMeanwhile(handle, entry.appID);
            if (decision.action == AnswerAction::kRemoveBoth) {
                cert_mgr_remove_retrieval_attributes(handle->store, entry.appID);
            }
            // The host is told only when this step removed the entry itself.
            if (!gone) CompareStatus(handle, entry.appID, status_before, "", Developer(entry));
            return decision.result;
        }
        case AnswerAction::kWriteRevoked: {
            uint32_t rc;
            {
                // Both entries or neither: a retrieval entry alone would bring the application
                // back after an uninstall.
                RemovalLock removing(handle);
                rc = WriteEntry(handle, entry);
                // If the revocation entry is already removed, the retrieval entry is not written
                // either, so the uninstall's result holds.
                if (rc == CERT_STORE_NOT_FOUND) return rc;
                ReachPausePoint(PausePoint::kRevokedBetweenWrites, entry.appID);
                // The NONE statuses send this entry down RetryEntry's download path on the
                // retrieval timer's next pass, with no 75% wait. getTime is the answer time.
                RetrievalAttributes retrieval = {entry.appID,     entry.appType,
                                                 GET_STATUS_NONE, VALIDATION_STATUS_NONE,
                                                 entry.ocspTime,  0};
                cert_mgr_update_retrieval_attributes(handle->store, &retrieval);
                MGR_LOGD("Updated Revocation attributes!!!");
            }
            // The host is told only after the removal lock has been let go.
            CompareStatusWhileListed(handle, entry.appID, status_before, "", Developer(entry));
            return rc;
        }
        case AnswerAction::kWrite:
            break;
    }
    // The written entry is exactly the decision's, including the unchanged copy kept for an
    // unexpected answer.
    uint32_t rc = WriteEntry(handle, entry);
    if (rc == CERT_STORE_NOT_FOUND) return rc;
    ReachPausePoint(PausePoint::kAnswerWritten, entry.appID);
    std::string parsed_part;
    // The parsed notice needs both the first good answer and the application still listed after
    // the pause point. Otherwise parsed_part stays empty for the status report.
    if (decision.parsed && StillListed(handle, entry.appID)) {
        parsed_part = chain.leaf_path();
        SendCertificateParsed(handle, parsed_part, entry.appID, Developer(entry));
    }
    CompareStatusWhileListed(handle, entry.appID, status_before, parsed_part, Developer(entry));
    return rc;
}

// The OCSP query of a step: the chain split and loaded, the responder asked, the answer
// applied.
uint32_t Query(CertmgrHandle* handle, const char* chain_path, RevocationAttributes* entry,
               uint32_t state_before, uint32_t status_before) {
    // No lock is held here, so an uninstall may run between this point and the split below.
    ReachPausePoint(PausePoint::kQueryBeforeSplit, entry->appID);
    // The split writes the part files; an uninstall deleting them is not to be undone.
    // Split and loaded once for the step: the OCSP address and the query read the same objects.
    ChainLoad load;
    {
        // Taken under the removal lock, the same one ApplyAnswer holds for the revoked pair, so
        // the part files are not written back in the middle of an uninstall's removal.
        RemovalLock removing(handle);
        load = LoadedChain::Load(chain_path);
    }
    if (!load.chain || load.chain->issuer() == nullptr) {
        // Without the issuer's certificate there is nothing to ask the responder with.
        MGR_LOGE("No certificates");
        CompareStatusWhileListed(handle, entry->appID, status_before, "", Developer(*entry));
        return MLS_CERT_MGR_FAILURE;
    }
    const LoadedChain& chain = *load.chain;
    CertItems items;
    // A leaf whose items cannot be read ends the query with that read's code.
    uint32_t rc = ReadCertItems(chain.leaf(), &items);
    if (rc != 0) {
        MGR_LOGE("parse_app_certificate failed!!!");
        CompareStatusWhileListed(handle, entry->appID, status_before, "", Developer(*entry));
        return rc;
    }
    // Checked again even if Step already checked, since an unchanged state skips that earlier
    // check.
    if (mls_check_acms_server_connectivity(handle) != 0) {
        MGR_LOGE("No Connection to ACMS server, so skip revocation!!!");
        CompareStatusWhileListed(handle, entry->appID, status_before, "", Developer(*entry));
        return MLS_CERT_MGR_FAILURE;
    }
    MGR_LOGD("Connection to ACMS server is possible, continue Revocation!!");
    uint32_t periods[3] = {0, 0, 0};
    // A certificate without an OCSP address passes null to CheckRevocation.
    const char* url = items.ocsp_url ? items.ocsp_url->c_str() : nullptr;
    uint32_t answer = CheckRevocation(&chain.leaf(), chain.issuer(), periods, url);
    // The periods a good answer carried go into the entry; every other answer leaves them unused.
    AnswerDecision decision =
        DecideOnAnswer(answer, *entry, periods, oxel_osal_get_current_time(), state_before);
    *entry = decision.entry;
    return ApplyAnswer(handle, decision, chain, status_before);
}

uint32_t Step(CertmgrHandle* handle, const char* chain_path, RevocationAttributes* entry) {
    // Read before any write of this step, and handed to every host report below.
    uint32_t status_before = mls_cert_mgr_get_app_status(handle, entry->appID);
    uint32_t state_before = entry->revocationStatus;
    uint8_t connected = 0;
    // Without a first connection nothing is written or queried, and the step fails.
    if (cert_mgr_get_first_connection_status(handle->store, &connected) != 0 || !connected) {
        MGR_LOGE("First connection not yet established!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    int64_t now = static_cast<int64_t>(oxel_osal_get_current_time());
    // A period that began in the future (clock set back) counts as just begun.
    int64_t elapsed = now - static_cast<int64_t>(entry->firstOcspTime);
    if (elapsed < 0) elapsed = 0;
    // Each limit is 90% of its period in hours: a 1-hour query period gives 3240 s.
    Limits limits = {NinetyPercentSeconds(entry->queryPeriod),
                     NinetyPercentSeconds(entry->rgracePeriod),
                     NinetyPercentSeconds(entry->nrgracePeriod)};
    MGR_LOGD("90 percentage of QUERYPeriod:  %ld", static_cast<long>(limits.query));
    MGR_LOGD("90 percentage of RGRACEPeriod:  %ld", static_cast<long>(limits.rgrace));
    MGR_LOGD("90 percentage of NRGRACEPeriod:  %ld", static_cast<long>(limits.nrgrace));

    uint32_t next = NextRevocationState(state_before, elapsed, limits);
    bool check_acms = false;
    // An unchanged state still falls through to the write and to the query checks below.
    if (next == state_before) {
        LogUnchanged(state_before);
    } else if (next == REVOCATION_STATUS_FAIL) {
        MGR_LOGE("Too much time passed since previous OCSP request, uncertifying the app");
        // An entry that is already gone ends the step quietly, with no report to the host.
        if (RemovedMeanwhile(handle, entry->appID)) return 0;
        CompareStatus(handle, entry->appID, status_before, "", Developer(*entry));
        return 0;
    } else if (next == REVOCATION_STATUS_RGRACE && Developer(*entry)) {
        MGR_LOGD("Dont remove!!!");
        check_acms = true;
    } else if (next == REVOCATION_STATUS_NRGRACE || next == REVOCATION_STATUS_6M) {
        MGR_LOGI(Developer(*entry)
                     ? "DEVELOPER APP is moved to other than QUERY PERIOD!!, Update Applist now!!"
                     : "ACMS APP, Update Applist now!!");
        check_acms = true;
    }
    entry->revocationStatus = next;
    // Without the ACMS server the new state is still written and reported, but no OCSP query is
    // made, whatever the times.
    if (check_acms) {
        if (mls_check_acms_server_connectivity(handle) != 0) {
            MGR_LOGE("No Connection to ACMS server, Update Applist!!!");
            if (WriteEntry(handle, *entry) == CERT_STORE_NOT_FOUND) return 0;
            CompareStatusWhileListed(handle, entry->appID, status_before, "", Developer(*entry));
            return 0;
        }
        MGR_LOGD("Connection to ACMS server is possible!!!!");
    }
    uint32_t rc = WriteEntry(handle, *entry);
    // Any store failure, including an entry an uninstall removed, ends the step here with that
    // code and no report.
    if (rc != 0) return rc;
    MGR_LOGD("APP (%d) OCSP status: %d Revocation status: %d", entry->appID, entry->ocspStatus,
             entry->revocationStatus);
    // A revoked application is never queried by this step, though its state was still advanced and
    // written above.
    if (entry->ocspStatus == OCSP_STATUS_REVOKED) {
        MGR_LOGD("This is REVOKED APP, appId: %d, bIsAppListUpdated: %d, Skip Revocation!!",
                 entry->appID, 0);
        CompareStatusWhileListed(handle, entry->appID, status_before, "", Developer(*entry));
        return 0;
    }
    // ocspTime is the time of the last answer, while elapsed above runs from firstOcspTime, the
    // start of the period.
    int64_t since = now - static_cast<int64_t>(entry->ocspTime);
    MGR_LOGD("Last OCSP: %ld Elapsed Revocation Time: %ld Query_Period: %ld",
             static_cast<long>(entry->ocspTime), static_cast<long>(since),
             static_cast<long>(limits.query));
    // An answer time in the future (clock set back) is not trusted: the query is due.
    bool due;
    // After an INTERNAL_ERROR answer the step waits for the RGRACE limit before asking again. With
    // a 1 h query period and a 2 h RGRACE period, that is 6480 s instead of 3240 s.
    if (entry->ocspStatus == OCSP_STATUS_INTERNAL_ERROR) {
        MGR_LOGD("OCSP status of APP-ID(%u) is INTERNAL_ERROR!!", entry->appID);
        due = since < 0 || since >= limits.rgrace;
        if (due)
            MGR_LOGD("Crossed RGrace period time! Do REVOCATION for appID: %d", entry->appID);
        else
            MGR_LOGD("Not yet crossed the Restricted Grace period(AppId:%d), so skip revocation!!!",
                     entry->appID);
    } else {
        // With a 1 h query period the limit is 3240 s: a last answer 3000 s ago skips the query,
        // and one 3300 s ago triggers it.
        due = since < 0 || since >= limits.query;
        if (due)
            MGR_LOGD("Crossed query period time! Do REVOCATION for appID: %d", entry->appID);
        else
            MGR_LOGD("Not yet crossed the query period(AppId:%d), so skip revocation!!!",
                     entry->appID);
    }
    if (!due) {
        // The host hears of every change, also one made without a query.
        CompareStatusWhileListed(handle, entry->appID, status_before, "", Developer(*entry));
        return 0;
    }
    return Query(handle, chain_path, entry, state_before, status_before);
}

// zero_period chooses the entries. The timer callback steps those with a non-zero query period;
// the zero-query-period thread steps only those with zero.
void StepEntries(CertmgrHandle* handle, bool zero_period) {
    std::unique_ptr<RevocationAttributeList> list(new (std::nothrow) RevocationAttributeList());
    if (!list || cert_mgr_get_revocation_attributes(handle->store, list.get()) != 0) {
        MGR_LOGE("cert_mgr_get_revocation_attributes failed!!!");
        return;
    }
    for (uint32_t i = 0; i < list->count; ++i) {
        // A copy, so the step's changes to it go through the store and never back into the list.
        RevocationAttributes entry = list->entries[i];
        if ((entry.queryPeriod == 0) != zero_period) {
            MGR_LOGD(zero_period ? "Found NON-ZERO query period for appId: %d, so skip revocation"
                                 : "Found 0 query period for appId: %d, so skip revocation",
                     entry.appID);
            continue;
        }
        std::string path = ChainPath(entry.appID);
        MGR_LOGD("Formed Certi path for Revocation: %s", path.c_str());
        // A failing entry is logged, and the loop goes on with the next one.
        if (mls_cert_mgr_perform_revocation(handle, path.c_str(), &entry) != 0) {
            MGR_LOGE("cert_mgr revocation failed for appId: %d", entry.appID);
        } else if (zero_period) {
            MGR_LOGD("cert_mgr revocation done!!!");
        }
    }
}

}  // namespace
}  // namespace mlcert

extern "C" {

uint32_t mls_cert_mgr_perform_revocation(CertmgrHandle* handle, const char* chainPath,
                                         RevocationAttributes* entry) {
    if (handle == nullptr || chainPath == nullptr || entry == nullptr) {
        MGR_LOGE("Invalid parameter!!!");
        return MLS_CERT_MGR_BAD_ARGUMENT;
    }
    uint32_t rc = mlcert::Step(handle, chainPath, entry);
    MGR_LOGD("++++++ Exited mls_cert_mgr_perform_revocation!!");
    return rc;
}

void certi_mgr_revocation_cb(void* raw) {
    CertmgrHandle* handle = static_cast<CertmgrHandle*>(raw);
    if (handle == nullptr || handle->install_mutex == nullptr) {
        MGR_LOGE("Invalid parameters passed!!");
        return;
    }
    // The install lock is held across every step of the pass and the rearm. The zero-query-period
    // thread takes no install lock.
    mlcert::InstallLock hold(handle);
    mlcert::StepEntries(handle, false);
    mlcert::RearmTimer(handle, false);
    MGR_LOGD("certi_mgr_revocation_cb Done!!");
}

void* certi_mgr_zero_query_period_revocation_thread(void* raw) {
    CertmgrHandle* handle = static_cast<CertmgrHandle*>(raw);
    MGR_LOGD("Zero period revocation: %p, utils_handle: %p", raw,
             handle != nullptr ? static_cast<void*>(handle->store) : nullptr);
    // A null handle only logs and exits the thread.
    if (handle != nullptr) mlcert::StepEntries(handle, true);
    MGR_LOGD("certi_mgr_zero_query_period_thread exiting!!!");
    oxel_osal_thread_exit(nullptr);
}

uint32_t mls_cert_mgr_timers_create(CertmgrHandle* handle) {
    if (handle == nullptr) {
        MGR_LOGE("Invalid argument passed!!");
        return MLS_CERT_MGR_BAD_ARGUMENT;
    }
    mlcert::TimerSet old;
    uint32_t rc;
    {
        mlcert::InstallLock hold(handle);
        if (handle->timer_framework != nullptr) MGR_LOGD("Timers already created. Freeing them");
        // Timers already present are detached under the install lock and replaced within the same
        // hold.
        old = mlcert::DetachTimers(handle);
        rc = mlcert::CreateTimers(handle);
    }
    // The old set is freed after the lock is released; the timer callbacks in this file take that
    // lock themselves.
    mlcert::FreeTimers(old);
    return rc;
}

void mls_cert_mgr_timers_free(CertmgrHandle* handle) {
    if (handle == nullptr) return;
    mlcert::TimerSet old;
    {
        mlcert::InstallLock hold(handle);
        // Detached under the lock and freed outside it, as in mls_cert_mgr_timers_create.
        old = mlcert::DetachTimers(handle);
    }
    mlcert::FreeTimers(old);
}

}  // extern "C"
