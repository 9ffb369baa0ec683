// libmlcert's entry points: what a MirrorLink service calls, in calling order, and the status
// queries it may call at any time between mls_cert_mgr_init and mls_cert_mgr_deinit.
//
// Results: MLS_CERT_MGR_SUCCESS (0), MLS_CERT_MGR_FAILURE (0x9001), MLS_CERT_MGR_BAD_ARGUMENT
// (0x9002), MLS_CERT_MGR_NO_MEMORY (0x9003), or a code passed on where a function says so.
// Texts the library hands out are released with oxel_osal_mem_free (they come from
// oxel_osal_mem_malloc).
//
// The ACMS server is the host (and optional ":port") named by the property
// "vendor.mls.acms.host", read at each use.
#pragma once

#include "cert_mgr_attributes.h"
#include "cert_mgr_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Makes the handle; timers start at once when the attribute files hold entries.
VENDOR_EXPORT uint32_t mls_cert_mgr_init(CertmgrHandle** out, CertMgrCallback callback,
                                         void* user_data);
// Stores the head unit's manufacturer and takes off every validated application whose
// developer certificate blacklists it (it goes back to the retrieval file).
VENDOR_EXPORT uint32_t mlcert_set_mirrorlink_client_manufacture(CertmgrHandle* handle,
                                                                const char* name);
// 1 when a MirrorLink connection comes up, 0 when it goes. The first 1 marks the first
// connection in the store, which validation and revocation wait for.
VENDOR_EXPORT uint32_t mls_cert_mgr_update_ml_connection_status(CertmgrHandle* handle,
                                                                uint8_t status);
// Starts the retrieval of an installed application's certificate; 0 means it has started.
// appInfoXml is the application-information XML of the application's certificate.
VENDOR_EXPORT uint32_t mls_cert_mgr_app_installed(CertmgrHandle* handle, uint32_t appId,
                                                  uint8_t appIdentifierValid,
                                                  const char* appInfoXml, const char* developerId);
// Forgets the application: its entries and exactly its own certificate files.
VENDOR_EXPORT uint32_t mls_cert_mgr_app_uninstalled(CertmgrHandle* handle, uint32_t appId);
// Runs the revocation step of every entry with a query period now, on the calling thread.
VENDOR_EXPORT uint32_t mls_cert_mgr_perform_manual_revocation(CertmgrHandle* handle);
// Runs the revocation step of every entry whose query period is 0, on a new thread.
VENDOR_EXPORT uint32_t mls_cert_mgr_zero_query_period_revocation(CertmgrHandle* handle);
// Stops the timers, waits for the library's threads and releases the handle.
VENDOR_EXPORT uint32_t mls_cert_mgr_deinit(CertmgrHandle* handle);

// Status of an application: DRIVE_CERTIFIED, BASE_CERITIFIED, NON_CERTIFIED, or 0 when none
// can be given (no revocation entries at all, or an entry of another type).
VENDOR_EXPORT uint32_t mls_cert_mgr_get_app_status(CertmgrHandle* handle, uint32_t appId);
// Fills list (512 words): ids 0..254 drive-certified, 255..509 base-certified, [510] and
// [511] their counts. More certified applications of one kind than 255 are left out.
VENDOR_EXPORT uint32_t mls_cert_mgr_get_app_list(CertmgrHandle* handle, uint32_t* list);
VENDOR_EXPORT const char* mls_cert_mgr_get_server_id(void);
VENDOR_EXPORT uint32_t mls_cert_mgr_infer_app_status(uint32_t appType, uint32_t revocationStatus,
                                                     uint32_t ocspStatus);
// 0 when the ACMS server gives any HTTP answer to a GET of "/".
VENDOR_EXPORT uint32_t mls_check_acms_server_connectivity(CertmgrHandle* handle);

#define MLS_APP_LIST_WORDS 512
#define MLS_APP_LIST_ROOM 255

#ifdef __cplusplus
}
#endif
