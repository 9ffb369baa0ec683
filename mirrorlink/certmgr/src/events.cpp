/*
 * Delivers the manager's events to the host callback and decides, after a step, whether an
 * application's status change calls for UPDATE_APPLIST and CERTIFICATE_STATUS_CHANGED. Every event
 * goes through Send, which drops it when no callback is registered. The comparisons read the
 * current status through AppStatus and build a zeroed CertEventInfo with MakeInfo.
 */
#include "events.h"

#include <string.h>

#include "app_status.h"
#include "log.h"
#include "mlcert/mls_cert_mgr.h"
#include "oxel_osal_string.h"

namespace mlcert {
namespace {

void Send(CertmgrHandle* handle, uint32_t event, void* data) {
    if (handle->callback != nullptr) handle->callback(event, data, handle->user_data);
}

CertEventInfo MakeInfo(const std::string& chain_part, uint32_t app_id, bool developer,
                       uint32_t status) {
    CertEventInfo info;
    memset(&info, 0, sizeof(info));
    oxel_osal_string_num_copy(info.chain_path, chain_part.c_str(), sizeof(info.chain_path));
    info.app_id = app_id;
    info.developer = developer ? 1 : 0;
    info.status = status;
    return info;
}

void Compare(CertmgrHandle* handle, uint32_t app_id, uint32_t before, const std::string& chain_part,
             bool developer, bool only_listed) {
    bool listed = false;
    uint32_t now = AppStatus(handle, app_id, &listed);
    // With only_listed set, a changed status sends nothing when AppStatus reports the application
    // as not listed.
    if (now == before || (only_listed && !listed)) return;
    MGR_LOGI("Giving callback UPDATE_APPLIST!!!");
    SendAppListUpdate(handle);
    // DRIVE_CERTIFIED to NON_CERTIFIED sends both events, while NON_CERTIFIED to BASE_CERITIFIED
    // sends only UPDATE_APPLIST.
    bool went_down =
        (before == DRIVE_CERTIFIED && (now == BASE_CERITIFIED || now == NON_CERTIFIED)) ||
        (before == BASE_CERITIFIED && now == NON_CERTIFIED);
    if (!went_down) return;
    MGR_LOGI("Giving callback CERTIFICATE_STATUS_CHANGED!!!");
    CertEventInfo info = MakeInfo(chain_part, app_id, developer, now);
    // info lives on this stack frame, so the callback may use it only during the call.
    Send(handle, CERTIFICATE_STATUS_CHANGED, &info);
}

}  // namespace

void SendAppListUpdate(CertmgrHandle* handle) {
    Send(handle, UPDATE_APPLIST, nullptr);
}

void SendCertificateParsed(CertmgrHandle* handle, const std::string& chain_part, uint32_t app_id,
                           bool developer) {
    CertEventInfo info = MakeInfo(chain_part, app_id, developer, 0);
    Send(handle, PARSE_CERTIFICATE, &info);
}

void CompareStatus(CertmgrHandle* handle, uint32_t app_id, uint32_t before,
                   const std::string& chain_part, bool developer) {
    Compare(handle, app_id, before, chain_part, developer, false);
}

void CompareStatusWhileListed(CertmgrHandle* handle, uint32_t app_id, uint32_t before,
                              const std::string& chain_part, bool developer) {
    Compare(handle, app_id, before, chain_part, developer, true);
}

bool StillListed(CertmgrHandle* handle, uint32_t app_id) {
    RevocationAttributes entry;
    uint32_t rc = cert_mgr_get_revocation_attribute(handle->store, app_id, &entry);
    return rc != CERT_STORE_READ_MISSING && rc != CERT_STORE_NO_ENTRIES;
}

}  // namespace mlcert
