// Retrieval: the ACMS download, the outcome table that decides the next try, and the first
// validation of a downloaded chain.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <new>
#include <string>

#include <platform/fs.h>

#include "acms_url.h"
#include "cert_items.h"
#include "chain_parts.h"
#include "events.h"
#include "install_lock.h"
#include "log.h"
#include "mlcert/cert_mgr_retrieval.h"
#include "mlcert/cert_mgr_validation.h"
#include "mlcert/mls_cert_mgr.h"
#include "owned_text.h"
#include "oxel_osal_http.h"
#include "oxel_osal_mem.h"
#include "oxel_osal_string.h"
#include "oxel_osal_thread.h"
#include "oxel_osal_time.h"
#include "pause_points.h"
#include "pending_installs.h"
#include "settings.h"
#include "timers.h"
#include "validate_chain.h"

namespace mlcert {
namespace {

// The period written with most outcomes, in minutes. Its 75% threshold in RetryEntry is 2700 s (60
// × 60 × 0.75).
const uint32_t kDefaultQueryMinutes = 60;
// The period after a 500/801 answer is 4800 s, so RetryEntry waits 3600 s before the next try.
const uint32_t k801QueryMinutes = 80;

// Stamps getTime with the current time, which is the point RetryEntry measures the 75% threshold
// from. A failed store write is only logged, and the caller goes on as if it had succeeded.
void Write(CertmgrHandle* handle, RetrievalAttributes* entry, uint32_t get_status,
           uint32_t validation_status, uint32_t query_minutes) {
    entry->getStatus = get_status;
    entry->validationStatus = validation_status;
    entry->getTime = oxel_osal_get_current_time();
    entry->queryPeriod = query_minutes;
    if (cert_mgr_update_retrieval_attributes(handle->store, entry) != 0) {
        MGR_LOGE("cert_mgr_update_retrieval_attributes failed!!!");
    }
}

void Drop(CertmgrHandle* handle, uint32_t app_id) {
    cert_mgr_remove_retrieval_attributes(handle->store, app_id);
}

// The validation rows of the outcome table.
void ApplyValidation(CertmgrHandle* handle, RetrievalAttributes* entry, uint32_t result) {
    // OK writes nothing here. The four refusals drop the retrieval entry. No first connection
    // keeps the downloaded chain (GET_STATUS_OK) for a later validation. Any other result asks for
    // a new download after the period.
    switch (result) {
        case CERT_VALID_OK:
            MGR_LOGD("validation_and_revocation Done!!");
            return;  // validation moved the application on
        case CERT_VALID_CHAIN_REFUSED:
        case CERT_VALID_SIGNATURE:
        case CERT_VALID_SERVER_ID:
        case CERT_VALID_OCSP_FAILED:
            MGR_LOGE("validation_and_revocation failed!!");
            Drop(handle, entry->appID);
            return;
        // With GET_STATUS_OK stored, RetryEntry validates the saved chain again instead of
        // downloading it. VALIDATION_STATUS_NONE makes it do so on the very next timer call,
        // without the 75% wait.
        case CERT_VALID_NO_FIRST_CONNECTION:
            MGR_LOGE("validation_and_revocation failed!!");
            Write(handle, entry, GET_STATUS_OK, VALIDATION_STATUS_NONE, kDefaultQueryMinutes);
            return;
        default:
            MGR_LOGE("validation_and_revocation failed!!");
            Write(handle, entry, GET_STATUS_NOT_OK, VALIDATION_STATUS_QUERY, kDefaultQueryMinutes);
            return;
    }
}

// After an HTTP 200: check that the chain belongs to the application, then validate it.
// The chain is split and loaded once, and the application certificate's items read once, for
// the identity check and the validation both.
void AfterDownload(CertmgrHandle* handle, RetrievalAttributes* entry, const std::string& chain_path,
                   const std::string& app_identifier) {
    // A missing or unreadable chain returns without a write. That leaves the GET_STATUS_OK/1HR
    // entry Retrieve wrote before calling here, so the timer validates the saved chain path again
    // after 2700 s.
    ChainLoad load = LoadedChain::Load(chain_path);
    if (!load.chain) {
        MGR_LOGE("No certificates");
        return;
    }
    CertItems items;
    if (ReadCertItems(load.chain->leaf(), &items) != 0) {
        MGR_LOGE("parse_app_certificate failed!!!");
        return;
    }
    if (!items.app_info) {
        MGR_LOGD("Certificate is NULL, Skip App-ID validation!!");
    } else {
        OwnedText identifier;
        if (mls_cert_mgr_get_appIdentifier_entity(items.app_info->c_str(), identifier.out(),
                                                  nullptr) != 0) {
            MGR_LOGE("Failed to get Appidentifier!!");
            return;
        }
        if (!identifier) {
            MGR_LOGD("Couldn't get App-Identifier, Skip App-ID validation!!");
        } else if (app_identifier != identifier.get()) {
            MGR_LOGE("Invalid App-ID in ACMS cert, Abort further validation!!");
            Drop(handle, entry->appID);
            return;
        } else {
            MGR_LOGD("App-ID's validation Success!!");
        }
    }
    ApplyValidation(handle, entry, ValidateChain(handle, load, &items, entry));
}

// One download with the outcome table. from_timer: the timer path's extra work for
// 500/9xx (the revocation entry goes too, and the host hears of it).
void Retrieve(CertmgrHandle* handle, RetrievalAttributes* entry, const std::string& app_identifier,
              const std::string& entity, const char* developer_id, bool from_timer) {
    char path[CERT_CHAIN_PATH_BYTES] = {};
    OwnedText owned_body;
    uint64_t status = 0;
    uint32_t rc = mls_cert_mgr_form_url_download_certi(
        handle, entry->appID, path, sizeof(path), owned_body.out(), &status, app_identifier.c_str(),
        entity.c_str(), developer_id);
    const char* body = owned_body.get();
    // A transport failure resets both statuses to NONE, so RetryEntry downloads again on its next
    // pass rather than after the 75% wait.
    if (rc != 0) {
        if (from_timer) {
            MGR_LOGE(
                "Downloading certificate failed, so abort the further validation and "
                "revocation process!!!");
        }
        Write(handle, entry, GET_STATUS_NONE, VALIDATION_STATUS_NONE, kDefaultQueryMinutes);
        return;
    }
    // Written before validation starts, so if AfterDownload stops early the entry still records a
    // good download to be validated later.
    if (status == 200) {
        Write(handle, entry, GET_STATUS_OK, VALIDATION_STATUS_1HR, kDefaultQueryMinutes);
        AfterDownload(handle, entry, path, app_identifier);
        return;
    }
    if (status == 400) {
        MGR_LOGE("Received 400 Error Code, Remove entry from attribute xml!!");
        Drop(handle, entry->appID);
        return;
    }
    // Any status other than 200, 400 and 500, and a 500 with a missing or empty body, drops the
    // entry just as 400 does.
    if (status != 500 || body == nullptr || body[0] == '\0') {
        MGR_LOGE(from_timer ? "Un-expected error!!!, Remove it from retrieval xml!!"
                            : "Un-expected error!!! Remove entry from retrieval xml");
        Drop(handle, entry->appID);
        return;
    }
    // The body is read as a number with base 0, so its leading digits decide. "801" gives 801; a
    // body with no leading number gives 0, which matches no row below.
    unsigned long code = strtoul(body, nullptr, 0);
    MGR_LOGD("Acms Data: %s", body);
    MGR_LOGD("CCC Error code: %d", static_cast<int>(code));
    // 801 is left out of this range and handled on its own below. A code outside 800–999 writes
    // nothing, leaving the entry as it was.
    if (code == 800 || (code >= 802 && code <= 899)) {
        MGR_LOGE("Received either 500/800 or 500/8xx Error Code!!");
        Write(handle, entry, GET_STATUS_NOT_OK, VALIDATION_STATUS_QUERY, kDefaultQueryMinutes);
    } else if (code == 801) {
        MGR_LOGE("Received 500/801 Error Code!!");
        Write(handle, entry, GET_STATUS_NOT_OK, VALIDATION_STATUS_1HR, k801QueryMinutes);
    } else if (code >= 900 && code <= 999) {
        MGR_LOGE(
            "Received either 500/900 or 500/9yy Error Code, Remove entry from attribute "
            "xml!!");
        Drop(handle, entry->appID);
        // Only the timer path also removes the revocation entry, and the host is told only when
        // that removal found something.
        if (from_timer &&
            cert_mgr_remove_revocation_attributes(handle->store, entry->appID) == CERT_STORE_OK) {
            SendAppListUpdate(handle);
        }
    }
}

// The query period's threshold: 75% of it in seconds, through a 32-bit float. Periods
// whose seconds do not fit 32 bits are taken at full width.
int64_t SeventyFivePercent(uint32_t minutes) {
    // Widened to 64 bits before the multiply, so even the largest uint32 minute count does not
    // wrap. The float product keeps 24 significant bits, which is exact for small periods: 60 min
    // is 3600 s, giving 2700 s.
    uint64_t seconds = static_cast<uint64_t>(minutes) * 60;
    return static_cast<int64_t>(static_cast<float>(seconds) * 0.75f);
}

// The entry is a copy from the listed attributes, so the writes below go through the store and
// never back into the caller's list.
void RetryEntry(CertmgrHandle* handle, RetrievalAttributes entry) {
    int64_t now = static_cast<int64_t>(oxel_osal_get_current_time());
    // Signed, so a getTime later than now gives a negative value instead of a huge unsigned one.
    int64_t elapsed = now - static_cast<int64_t>(entry.getTime);
    int64_t threshold = SeventyFivePercent(entry.queryPeriod);
    MGR_LOGD("Elapsed Time: %ld, Query_period in SEC: %ld", static_cast<long>(elapsed),
             static_cast<long>(entry.queryPeriod) * 60);
    bool waiting = entry.validationStatus == VALIDATION_STATUS_1HR ||
                   entry.validationStatus == VALIDATION_STATUS_QUERY;
    // A stored time ahead of the clock cannot be trusted: the entry is tried now.
    if (waiting && elapsed >= 0 && elapsed <= threshold) {
        MGR_LOGD("Not yet crossed 75 percentage of query period!!!");
        return;
    }
    if (waiting) MGR_LOGD("Crossed 75 percentage of the query period!!");
    // A chain downloaded earlier (GET_STATUS_OK) is only validated again from its saved path; no
    // download happens on this branch.
    if (entry.getStatus == GET_STATUS_OK) {
        MGR_LOGD(" GET STATUS OK CASE!!!");
        std::string chain = ChainPath(entry.appID);
        uint32_t result =
            mls_cert_mgr_perform_validation_and_revocation(handle, chain.c_str(), &entry);
        ApplyValidation(handle, &entry, result);
        return;
    }
    MGR_LOGD(" GET STATUS NOT OK CASE, APP_ID: %u, Validation_status: %u", entry.appID,
             entry.validationStatus);
    // Every other status downloads anew. The identifier, entity and developer id for the request
    // are read back from the application's self certificate.
    OwnedText app_info, developer_id, identifier, entity;
    std::string self_cert = SelfCertPath(entry.appID);
    if (mls_cert_mgr_parse_app_certificate(handle, self_cert.c_str(), app_info.out(),
                                           developer_id.out(), nullptr, nullptr, nullptr) != 0) {
        MGR_LOGE("parse_app_certificate failed!!!");
        return;
    }
    // A missing identifier or entity stops the retry with no write. The old getTime stays, so the
    // entry is tried again on the next timer call.
    if (!app_info ||
        mls_cert_mgr_get_appIdentifier_entity(app_info.get(), identifier.out(), entity.out()) !=
            0 ||
        !identifier || !entity) {
        MGR_LOGE("Failed to get Appidebntifier and entity name!!");
        return;
    }
    Retrieve(handle, &entry, identifier.get(), entity.get(), developer_id.get(), true);
}

}  // namespace
}  // namespace mlcert

extern "C" {

// The body is saved to the application's chain path whatever the HTTP status, so a 400 or 500 body
// replaces the previous chain file too. The buffer stays with the caller, except on a failed save,
// where it is freed and nulled.
uint32_t mls_cert_mgr_form_url_download_certi(CertmgrHandle* handle, uint32_t appId, char* path,
                                              int32_t pathSize, char** body, uint64_t* httpStatus,
                                              const char* appIdentifier, const char* entity,
                                              const char* developerId) {
    if (handle == nullptr || body == nullptr || httpStatus == nullptr || appIdentifier == nullptr ||
        entity == nullptr) {
        MGR_LOGE("Invalid argument passed!!!");
        return MLS_CERT_MGR_BAD_ARGUMENT;
    }
    // A developer entity without an id is only logged, and the URL is still formed with a null
    // developer id.
    if (strcmp(entity, "DEVELOPER") == 0 && developerId == nullptr) {
        MGR_LOGE("Developer ID is NULL!!!");
    }
    std::string url = mlcert::AcmsRequestUrl(mlcert::AcmsHost(), entity, appIdentifier, developerId,
                                             mlcert::kServerId);
    MGR_LOGD(strcmp(entity, "DEVELOPER") == 0 ? "Developer Url: %s" : "ACMS Url: %s", url.c_str());
    MGR_LOGD("Downloading certificate!!!");
    uint32_t size = 0;
    uint32_t rc =
        oxel_osal_http_download_file_full_with_http_response(url.c_str(), &size, body, httpStatus);
    if (rc != 0) {
        MGR_LOGE("oxel_osal_http_download_file_full_with_http_response failed. %d", rc);
        return MLS_CERT_MGR_FAILURE;
    }
    MGR_LOGD("Downloaded certificate from ACMS server: HttpResponseCode:%d, Buff size:%d!!",
             static_cast<int>(*httpStatus), static_cast<int>(size));
    std::string saved = mlcert::ChainPath(appId);
    if (platform::WriteFileAtomic(saved, std::string(*body, size)) != 0) {
        MGR_LOGE("ERROR NO: %d. file open failed.", errno);
        oxel_osal_mem_free(*body);
        *body = nullptr;
        return MLS_CERT_MGR_FAILURE;
    }
    if (path != nullptr && pathSize > 0) {
        oxel_osal_string_num_copy(path, saved.c_str(), static_cast<size_t>(pathSize));
    }
    MGR_LOGD("Downloaded Certificate path: %s", saved.c_str());
    return MLS_CERT_MGR_SUCCESS;
}

void* certi_mgr_certificate_retrieval_thread(void* raw) {
    // The thread owns info from here; it is released once the install lock has been let go.
    std::unique_ptr<InstallAppInfo> info(static_cast<InstallAppInfo*>(raw));
    if (!info || info->handle == nullptr || info->handle->install_mutex == nullptr) {
        MGR_LOGE("Retrieval thread.Invalid argument passed!!!");
        oxel_osal_thread_exit(nullptr);
    }
    // The pause point sits before the lock, so a test can run an uninstall that takes the install
    // lock first and withdraws this install.
    mlcert::ReachPausePoint(mlcert::PausePoint::kRetrievalBeforeLock, info->appId);
    {
        CertmgrHandle* handle = info->handle;
        mlcert::InstallLock hold(handle);
        bool developer = strcmp(info->entity, "DEVELOPER") == 0;
        // The initial entry: no download yet, getTime 0 and the default 60-minute period. It is
        // written only once the pending check below passes.
        RetrievalAttributes entry = {
            info->appId,
            static_cast<uint32_t>(developer ? APP_TYPE_DEVELOPER : APP_TYPE_ACMS),
            GET_STATUS_NONE,
            VALIDATION_STATUS_NONE,
            0,
            mlcert::kDefaultQueryMinutes};
        // The withdrawn check comes before the first write and under the same lock the uninstall
        // takes. Checked after the write, an entry would exist for an application already removed.
        if (mlcert::TakeWithdrawnInstall(handle->pending_installs, info.get())) {
            // Nothing of the application may be written after its uninstall returned.
            MGR_LOGI("App 0x%x was uninstalled before its retrieval began", info->appId);
        } else if (cert_mgr_update_retrieval_attributes(handle->store, &entry) != 0) {
            MGR_LOGE("Initial updating_retrieval_attributes failed!!!");
        } else {
            mlcert::Retrieve(handle, &entry, info->appIdentifier, info->entity,
                             info->developerId[0] != '\0' ? info->developerId : nullptr, false);
        }
    }
    info.reset();
    MGR_LOGD("certi_mgr_certificate_retrieval_thread exiting!!!");
    oxel_osal_thread_exit(nullptr);
}

// The whole pass runs under the install lock, so no install or uninstall runs between one entry's
// read and its writes.
void certi_mgr_retrieval_cb(void* raw) {
    CertmgrHandle* handle = static_cast<CertmgrHandle*>(raw);
    if (handle == nullptr || handle->install_mutex == nullptr) {
        MGR_LOGE("Invalid parameters passed!!");
        return;
    }
    mlcert::InstallLock hold(handle);
    // A failed allocation and a failed read are treated alike: nothing is retried, but the timer
    // is still rearmed.
    std::unique_ptr<RetrievalAttributeList> list(new (std::nothrow) RetrievalAttributeList());
    if (list && cert_mgr_get_retrieval_attributes(handle->store, list.get()) == 0) {
        for (uint32_t i = 0; i < list->count; ++i) mlcert::RetryEntry(handle, list->entries[i]);
    } else {
        MGR_LOGD("cert_mgr_get_retrieval_attributes: no entries");
    }
    mlcert::RearmTimer(handle, true);
    MGR_LOGD("Exited certi_mgr_retrieval_cb Done!!!");
}

}  // extern "C"
