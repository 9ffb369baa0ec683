// Status inference and the queries that read it (no lock but the store's own).
#include <string.h>

#include <string>

#include "app_status.h"
#include "log.h"
#include "mlcert/mls_cert_mgr.h"
#include "oxel_osal_http.h"
#include "oxel_osal_mem.h"
#include "settings.h"

namespace {

// Used only for log lines; any value other than the three certified states, MLS_APP_STATUS_UNKNOWN
// included, prints as "UNKNOWN".
const char* StatusName(uint32_t status) {
    switch (status) {
        case DRIVE_CERTIFIED:
            return "DRIVE_CERTIFIED";
        case BASE_CERITIFIED:
            return "BASE_CERITIFIED";
        case NON_CERTIFIED:
            return "NON_CERTIFIED";
        default:
            return "UNKNOWN";
    }
}

}  // namespace

namespace mlcert {

// Looks up app_id in the store's revocation attributes and infers its status from the first
// matching entry; later entries with the same id are ignored. Returns MLS_APP_STATUS_UNKNOWN when
// the store read fails, and NON_CERTIFIED when the read succeeds without a match.
uint32_t AppStatus(CertmgrHandle* handle, uint32_t app_id, bool* listed) {
    RevocationAttributeList* list = new RevocationAttributeList();
    uint32_t status = MLS_APP_STATUS_UNKNOWN;
    // On failure *listed stays true unless the store reports CERT_STORE_NO_ENTRIES; on success it
    // is reset below to whether an entry matched.
    uint32_t rc = cert_mgr_get_revocation_attributes(handle->store, list);
    *listed = rc != 0 && rc != CERT_STORE_NO_ENTRIES;
    if (rc != 0) {
        MGR_LOGE("cert_mgr_get_revocation_attributes failed!!!");
    } else {
        status = NON_CERTIFIED;
        bool found = false;
        for (uint32_t i = 0; i < list->count && !found; ++i) {
            const RevocationAttributes& entry = list->entries[i];
            if (entry.appID != app_id) continue;
            found = true;
            status = mls_cert_mgr_infer_app_status(entry.appType, entry.revocationStatus,
                                                   entry.ocspStatus);
            MGR_LOGI("This is %s %s APP Id %d", StatusName(status),
                     entry.appType == APP_TYPE_DEVELOPER ? "DEVELOPER" : "ACMS", app_id);
        }
        *listed = found;
        if (!found) MGR_LOGI("This is NON_CERTIFIED APP Id %d", app_id);
    }
    delete list;
    return status;
}

}  // namespace mlcert

extern "C" {

// Developer apps need both a QUERY revocation state and an OK OCSP answer, while ACMS apps also
// accept an OCSP internal error. For example, ACMS with RGRACE and OCSP_STATUS_INTERNAL_ERROR
// gives DRIVE_CERTIFIED, and ACMS with NRGRACE gives BASE_CERITIFIED. A developer app with the
// same OCSP error is NON_CERTIFIED, and an unknown app type gives MLS_APP_STATUS_UNKNOWN.
uint32_t mls_cert_mgr_infer_app_status(uint32_t appType, uint32_t revocationStatus,
                                       uint32_t ocspStatus) {
    bool ocsp_usable = ocspStatus == OCSP_STATUS_OK || ocspStatus == OCSP_STATUS_INTERNAL_ERROR;
    switch (appType) {
        case APP_TYPE_DEVELOPER:
            return revocationStatus == REVOCATION_STATUS_QUERY && ocspStatus == OCSP_STATUS_OK
                       ? DRIVE_CERTIFIED
                       : NON_CERTIFIED;
        case APP_TYPE_ACMS:
            if (ocsp_usable && (revocationStatus == REVOCATION_STATUS_QUERY ||
                                revocationStatus == REVOCATION_STATUS_RGRACE)) {
                return DRIVE_CERTIFIED;
            }
            if (ocsp_usable && revocationStatus == REVOCATION_STATUS_NRGRACE) {
                return BASE_CERITIFIED;
            }
            return NON_CERTIFIED;
        default:
            return MLS_APP_STATUS_UNKNOWN;
    }
}

uint32_t mls_cert_mgr_get_app_status(CertmgrHandle* handle, uint32_t appId) {
    if (handle == nullptr) {
        MGR_LOGE("Invalid argument passed!!!");
        return MLS_APP_STATUS_UNKNOWN;
    }
    bool listed = false;
    // Whether the app was listed is not reported through this entry point.
    return mlcert::AppStatus(handle, appId, &listed);
}

uint32_t mls_cert_mgr_get_app_list(CertmgrHandle* handle, uint32_t* appList) {
    if (handle == nullptr || appList == nullptr) {
        MGR_LOGE("Invalid argument passed!!! handle: %p, appList: %p", static_cast<void*>(handle),
                 static_cast<void*>(appList));
        return MLS_CERT_MGR_BAD_ARGUMENT;
    }
    // Zeroing also starts both counters below at 0; appList must hold MLS_APP_LIST_WORDS words.
    memset(appList, 0, MLS_APP_LIST_WORDS * sizeof(uint32_t));
    RevocationAttributeList* list = new RevocationAttributeList();
    uint32_t result = MLS_CERT_MGR_SUCCESS;
    if (cert_mgr_get_revocation_attributes(handle->store, list) != 0) {
        MGR_LOGE("cert_mgr_get_revocation_attributes failed!!!");
        result = MLS_CERT_MGR_FAILURE;
    } else {
        // The last two words hold counts: drive-certified ids fill from index 0 and base-certified
        // ones from MLS_APP_LIST_ROOM. For example, drive ids 7 and 9 and base id 4 give
        // appList[0]=7, [1]=9, [MLS_APP_LIST_ROOM]=4, [510]=2 and [511]=1.
        uint32_t& drive = appList[510];
        uint32_t& base = appList[511];
        for (uint32_t i = 0; i < list->count; ++i) {
            const RevocationAttributes& entry = list->entries[i];
            uint32_t status = mls_cert_mgr_infer_app_status(entry.appType, entry.revocationStatus,
                                                            entry.ocspStatus);
            if (status == DRIVE_CERTIFIED && drive < MLS_APP_LIST_ROOM) {
                appList[drive++] = entry.appID;
            } else if (status == BASE_CERITIFIED && base < MLS_APP_LIST_ROOM) {
                appList[MLS_APP_LIST_ROOM + base++] = entry.appID;
            } else if (status == DRIVE_CERTIFIED || status == BASE_CERITIFIED) {
                // Ids beyond the room are dropped with only this log; NON_CERTIFIED and unknown
                // entries are skipped without one.
                MGR_LOGE("Application list full, app %u left out", entry.appID);
            }
        }
        MGR_LOGI("No of Apps-> Base certified: %d, Drive certified: %d", base, drive);
    }
    delete list;
    return result;
}

const char* mls_cert_mgr_get_server_id(void) {
    // Points to static storage; the caller must not free it.
    return mlcert::kServerId;
}

uint32_t mls_check_acms_server_connectivity(CertmgrHandle* handle) {
    if (handle == nullptr) return MLS_CERT_MGR_FAILURE;
    std::string url = "http://" + mlcert::AcmsHost() + "/";
    uint32_t size = 0;
    char* body = nullptr;
    uint64_t status = 0;
    uint32_t rc =
        oxel_osal_http_download_file_full_with_http_response(url.c_str(), &size, &body, &status);
    // The body is not needed and is freed on both paths.
    oxel_osal_mem_free(body);
    // Only the download's return code counts; the HTTP status is not examined.
    if (rc != 0) {
        MGR_LOGE("No connection to ACMS SERVER!!!");
        return MLS_CERT_MGR_FAILURE;
    }
    MGR_LOGI("Connection to AMCS SERVER success!!!");
    return MLS_CERT_MGR_SUCCESS;
}

}  // extern "C"
