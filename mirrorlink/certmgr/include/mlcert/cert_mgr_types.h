// Records and codes shared by every part of the certificate manager.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vendor_export.h>

#include "oxel_osal_mutex.h"
#include "oxel_osal_timer.h"

#ifdef __cplusplus
extern "C" {
#endif

// Results of the entry points.
#define MLS_CERT_MGR_SUCCESS 0u
#define MLS_CERT_MGR_FAILURE 0x9001u
#define MLS_CERT_MGR_BAD_ARGUMENT 0x9002u
#define MLS_CERT_MGR_NO_MEMORY 0x9003u

// Host callback events.
#define UPDATE_APPLIST 1u
#define PARSE_CERTIFICATE 2u
#define CERTIFICATE_STATUS_CHANGED 3u

// Application status.
#define MLS_APP_STATUS_UNKNOWN 0u
#define DRIVE_CERTIFIED 1u
#define BASE_CERITIFIED 2u
#define NON_CERTIFIED 3u

// The host's callback: event code, event data (a CertEventInfo for events 2 and 3, null for
// 1) and the user data given to mls_cert_mgr_init. It runs on the library's threads with the
// install lock held (except from the zero-query-period thread), so it must not call the
// entry points that take that lock (mlcert_set_mirrorlink_client_manufacture,
// mls_cert_mgr_app_installed, mls_cert_mgr_app_uninstalled,
// mls_cert_mgr_perform_manual_revocation, mls_cert_mgr_update_ml_connection_status,
// mls_cert_mgr_deinit); the status queries are safe.
typedef void (*CertMgrCallback)(uint32_t event, void* data, void* user_data);

#define CERT_EVENT_PATH_BYTES 4096

// Event data, 4108 bytes, little-endian; valid during the callback only.
typedef struct CertEventInfo {
    char chain_path[CERT_EVENT_PATH_BYTES];  // the application's own certificate (event 2)
    uint32_t app_id;
    uint32_t developer;  // 1 for a DEVELOPER application
    uint32_t status;     // the new status (event 3)
} CertEventInfo;

#define CERT_MGR_NAME_BYTES 1024

struct CertAttributeStore;
struct CertThreadList;
struct CertPendingInstalls;

// One per host; made by mls_cert_mgr_init, released by mls_cert_mgr_deinit.
typedef struct CertmgrHandle {
    oxel_osal_timer_framework* timer_framework;  // null while no timers exist
    oxel_osal_timer* retrieval_timer;
    oxel_osal_timer* revocation_timer;
    char client_manufacturer[CERT_MGR_NAME_BYTES];
    void* user_data;
    CertMgrCallback callback;
    struct CertAttributeStore* store;
    oxel_osal_mutex* install_mutex;
    uint8_t ml_connection_status;    // 1 while a MirrorLink connection is up
    struct CertThreadList* threads;  // retrieval and zero-period threads, joined at deinit
    // Installs whose retrieval has not begun (guarded by the install mutex).
    struct CertPendingInstalls* pending_installs;
    // Held by an uninstall while it removes an application's entries and files, and by the
    // zero-query-period thread while it writes two entries of one application.
    oxel_osal_mutex* removal_mutex;
} CertmgrHandle;

#ifdef __cplusplus
}
#endif
