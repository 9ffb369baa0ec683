// The entry points a MirrorLink service drives the manager through.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>
#include <string>

#include <platform/fs.h>

#include "cert_items.h"
#include "chain_parts.h"
#include "install_lock.h"
#include "log.h"
#include "mlcert/cert_mgr_retrieval.h"
#include "mlcert/cert_mgr_schedule.h"
#include "mlcert/cert_mgr_validation.h"
#include "mlcert/mls_cert_mgr.h"
#include "owned_text.h"
#include "oxel_osal_string.h"
#include "oxel_osal_time.h"
#include "pause_points.h"
#include "pending_installs.h"
#include "settings.h"
#include "threads.h"
#include "timers.h"
#include "x509_files.h"

namespace mlcert {
namespace {

// Returns false both when the store holds no retrieval or revocation entry and when either list
// cannot be allocated. The revocation list is read only when the retrieval list is empty or cannot
// be read.
bool AnyEntries(CertmgrHandle* handle) {
    std::unique_ptr<RetrievalAttributeList> retrieval(new (std::nothrow) RetrievalAttributeList());
    std::unique_ptr<RevocationAttributeList> revocation(new (std::nothrow)
                                                            RevocationAttributeList());
    if (!retrieval || !revocation) return false;
    bool any = cert_mgr_get_retrieval_attributes(handle->store, retrieval.get()) == 0 &&
               retrieval->count > 0;
    any = any || (cert_mgr_get_revocation_attributes(handle->store, revocation.get()) == 0 &&
                  revocation->count > 0);
    return any;
}

// Deletes the application's chain ("0x<id>.crt") and its parts ("0x<id>.crt_<n>") from the
// certificate folder, and nothing else (0x1 must not take 0x10's files).
void RemoveCertificateFiles(uint32_t app_id) {
    // Holds "0x", up to eight hex digits, ".crt" and the ending zero.
    char name[32];
    snprintf(name, sizeof(name), "0x%x.crt", app_id);
    MGR_LOGD("Removing cached certificates for app 0x%x...", app_id);
    std::string folder = CertFolder();
    // Opening the folder as a descriptor lets unlinkat remove each name relative to the same
    // folder that readdir lists.
    int dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) return;
    DIR* dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        close(dir_fd);
        return;
    }
    size_t length = strlen(name);
    while (struct dirent* entry = readdir(dir)) {
        const char* file = entry->d_name;
        bool chain = strcmp(file, name) == 0;
        // For app 0x1 (name "0x1.crt", length 7), "0x1.crt_2" matches. "0x10.crt", "0x1.crt_" and
        // "0x1.crt_2x" do not; the last fails because only 1 of its 2 suffix bytes is a digit.
        bool part = strncmp(file, name, length) == 0 && file[length] == '_' &&
                    file[length + 1] != '\0' &&
                    strspn(file + length + 1, "0123456789") == strlen(file + length + 1);
        if (chain || part) unlinkat(dir_fd, file, 0);
    }
    closedir(dir);
}

// Whether the manufacturer list of the entry's stored certificate names the client.
bool Blacklisted(CertmgrHandle* handle, uint32_t app_id, uint32_t* rc) {
    // The whole chain is split and loaded, but only the leaf's items are read. With no chain, rc
    // is left as it was and the client counts as not listed.
    ChainLoad load = LoadedChain::Load(ChainPath(app_id));
    if (!load.chain) {
        MGR_LOGE("No certificates");
        return false;
    }
    CertItems items;
    *rc = ReadCertItems(load.chain->leaf(), &items);
    const char* list = items.manufacturers ? items.manufacturers->c_str() : nullptr;
    // The client counts as listed only when the items were read, the list exists, the client name
    // is not empty and that name occurs as a substring anywhere in the list text.
    if (*rc != 0 || list == nullptr || handle->client_manufacturer[0] == '\0' ||
        strstr(list, handle->client_manufacturer) == nullptr) {
        if (list == nullptr || handle->client_manufacturer[0] == '\0') {
            MGR_LOGD(
                "Either Manufacturer list from certificate is NULL or Client manufacture is "
                "not found!!");
        } else {
            MGR_LOGD("Manufacture Name is not in the Blacklist, Validation Success!!");
        }
        return false;
    }
    MGR_LOGE("Manufacture Name is in the Blacklist, Validation Fail!!");
    return true;
}

// Each failure path of init and deinit end here, so store and mutexes are torn down only when they
// were set.
void Release(CertmgrHandle* handle) {
    if (handle->store != nullptr) cert_mgr_parsing_utils_deinit(handle->store);
    if (handle->install_mutex != nullptr) oxel_osal_mutex_destroy(handle->install_mutex);
    if (handle->removal_mutex != nullptr) oxel_osal_mutex_destroy(handle->removal_mutex);
    JoinAndDeleteThreadList(handle->threads);
    DeletePendingInstalls(handle->pending_installs);
    delete handle;
}

}  // namespace
}  // namespace mlcert

extern "C" {

// Builds the handle step by step. *out is cleared before the first allocation, so each later
// failure leaves it null, and Release undoes whatever had been set.
uint32_t mls_cert_mgr_init(CertmgrHandle** out, CertMgrCallback callback, void* user_data) {
    if (out == nullptr) {
        MGR_LOGE("Invalid argument passed!!!");
        return MLS_CERT_MGR_BAD_ARGUMENT;
    }
    *out = nullptr;
    CertmgrHandle* handle = new (std::nothrow) CertmgrHandle();
    if (handle == nullptr) {
        MGR_LOGE("memory allocation failed");
        return MLS_CERT_MGR_NO_MEMORY;
    }
    handle->callback = callback;
    handle->user_data = user_data;
    // A crash between a write's temporary file and its rename leaves that file behind.
    platform::RemoveWriteLeftovers(mlcert::XmlFolder());
    platform::RemoveWriteLeftovers(mlcert::CertFolder());
    handle->threads = mlcert::NewThreadList();
    handle->pending_installs = mlcert::NewPendingInstalls();
    if (handle->threads == nullptr || handle->pending_installs == nullptr) {
        mlcert::Release(handle);
        return MLS_CERT_MGR_NO_MEMORY;
    }
    if (oxel_osal_mutex_create(&handle->install_mutex) != 0 ||
        oxel_osal_mutex_create(&handle->removal_mutex) != 0) {
        MGR_LOGE("Install mutex create failed!!!");
        mlcert::Release(handle);
        return MLS_CERT_MGR_FAILURE;
    }
    if (cert_mgr_parsing_utils_init(&handle->store) != 0) {
        MGR_LOGE("Parsing Utils init failed, de-init it!!!");
        mlcert::Release(handle);
        return MLS_CERT_MGR_FAILURE;
    }
    // With an empty store no timer is made now; the first install creates them.
    if (mlcert::AnyEntries(handle)) {
        uint32_t rc = mlcert::CreateTimers(handle);
        if (rc != 0) {
            MGR_LOGE("Timers create failed!!");
            mlcert::Release(handle);
            return rc;
        }
    }
    *out = handle;
    return MLS_CERT_MGR_SUCCESS;
}

// Sets the client name, then rechecks each revocation entry against its stored leaf's manufacturer
// list and moves listed applications back to retrieval.
uint32_t mlcert_set_mirrorlink_client_manufacture(CertmgrHandle* handle, const char* name) {
    if (handle == nullptr || name == nullptr) {
        MGR_LOGE("Invalid parameter passed!!!");
        return MLS_CERT_MGR_BAD_ARGUMENT;
    }
    // Under the install lock: validation and the timer steps read the name.
    mlcert::InstallLock hold(handle);
    oxel_osal_string_num_copy(handle->client_manufacturer, name,
                              sizeof(handle->client_manufacturer));
    MGR_LOGI("Manufacture Name: %s", handle->client_manufacturer);
    std::unique_ptr<RevocationAttributeList> list(new (std::nothrow) RevocationAttributeList());
    // On an allocation or read failure the name stays set and 0 is returned without any recheck.
    if (!list || cert_mgr_get_revocation_attributes(handle->store, list.get()) != 0) return 0;
    uint32_t result = 0;
    for (uint32_t i = 0; i < list->count; ++i) {
        const RevocationAttributes& entry = list->entries[i];
        uint32_t rc = 0;
        // The result is reset for each entry, so the returned code belongs to the last entry only:
        // Blacklisted's read code, or the store writes' code for a listed application.
        result = 0;
        if (!mlcert::Blacklisted(handle, entry.appID, &rc)) {
            result = rc;
            continue;
        }
        // A listed application loses its revocation entry and gets this retrieval entry in its
        // place.
        RetrievalAttributes retrieval = {
            entry.appID, entry.appType, GET_STATUS_OK, VALIDATION_STATUS_NONE, 0, 60};
        // Both writes as one step for the zero-query-period thread, which runs without the
        // install lock: its revoked pair between them would leave a retrieval entry that
        // never retries (query period 0).
        mlcert::RemovalLock removing(handle);
        result = cert_mgr_update_retrieval_attributes(handle->store, &retrieval);
        mlcert::ReachPausePoint(mlcert::PausePoint::kManufacturerBetweenWrites, entry.appID);
        // The revocation entry is removed only after the retrieval update succeeded, so a failed
        // update leaves the revocation entry in place.
        if (result == 0) result = cert_mgr_remove_revocation_attributes(handle->store, entry.appID);
    }
    return result;
}

// Rebuilds the timers for the new connection status, and on a connect marks the first connection
// in the store.
uint32_t mls_cert_mgr_update_ml_connection_status(CertmgrHandle* handle, uint8_t status) {
    if (handle == nullptr) return MLS_CERT_MGR_BAD_ARGUMENT;
    mlcert::TimerSet old;
    uint32_t rc = 0;
    {
        mlcert::InstallLock hold(handle);
        // A repeated status does nothing: the timers are not rebuilt and the first-connection mark
        // is not touched.
        if (handle->ml_connection_status == status) return 0;
        handle->ml_connection_status = status;
        if (handle->timer_framework != nullptr) {
            old = mlcert::DetachTimers(handle);
            // The old timers are detached under the lock and freed only after it is released. old
            // keeps its initial value when nothing was detached.
            rc = mlcert::CreateTimers(handle);
            if (rc != 0) MGR_LOGE("Timers create failed!!");
        }
    }
    mlcert::FreeTimers(old);
    if (rc != 0) return rc;
    // Only status 1 goes on to the first-connection mark; any other status returns here.
    if (status != 1) return 0;
    uint8_t connected = 0;
    uint32_t mark = cert_mgr_get_first_connection_status(handle->store, &connected);
    // The mark is written only when the store has no first-connection entry. Any other code from
    // the read, success included, is returned unchanged.
    if (mark == CERT_STORE_NO_ENTRIES) {
        if (cert_mgr_update_first_connection_status(handle->store, 1) != 0) {
            MGR_LOGE("Failed to update ml first connection status!!");
            return MLS_CERT_MGR_FAILURE;
        }
        MGR_LOGI("Updated ml first connection status!!");
        return 0;
    }
    return mark;
}

// Checks the identifier and, for DEVELOPER entities, the self certificate's date, then queues the
// install and starts a retrieval thread for it.
uint32_t mls_cert_mgr_app_installed(CertmgrHandle* handle, uint32_t appId,
                                    uint8_t appIdentifierValid, const char* appInfoXml,
                                    const char* developerId) {
    if (handle == nullptr || handle->install_mutex == nullptr) return MLS_CERT_MGR_BAD_ARGUMENT;
    if (appIdentifierValid == 0) {
        MGR_LOGE("Application Identifier is Invalid, so abort the further Validation ");
        return MLS_CERT_MGR_FAILURE;
    }
    mlcert::OwnedText identifier, entity;
    uint32_t rc = mls_cert_mgr_get_appIdentifier_entity(appInfoXml, identifier.out(), entity.out());
    if (rc != 0 || !identifier || !entity) {
        MGR_LOGE("Failed to get Appidebntifier and entity name!!");
        return MLS_CERT_MGR_FAILURE;
    }
    // For a DEVELOPER entity whose self certificate does not load or fails the date check,
    // CERT_VALID_CERTIFICATE is returned and no retrieval is queued.
    if (strcmp(entity.get(), "DEVELOPER") == 0) {
        mlcert::LoadedCert self = mlcert::LoadDerOrPem(mlcert::SelfCertPath(appId));
        if (!self.cert) return CERT_VALID_CERTIFICATE;
        if (cert_mgr_validate_certificate_date(self.cert.get(), oxel_osal_get_current_time()) !=
            0) {
            MGR_LOGE("Validate_certificate_date failed!!!");
            return CERT_VALID_CERTIFICATE;
        }
    }
    mlcert::InstallLock hold(handle);
    // Timers are made here only when none exist and the store has no entry yet.
    if (handle->timer_framework == nullptr && !mlcert::AnyEntries(handle)) {
        rc = mlcert::CreateTimers(handle);
        if (rc != 0) {
            MGR_LOGE("Timers create failed!!");
            return rc;
        }
    }
    // The pending list and the thread hold info. Each failure path below deletes it only once the
    // list no longer holds it.
    InstallAppInfo* info = new (std::nothrow) InstallAppInfo();
    if (info == nullptr) {
        MGR_LOGE("Error in allocating memory for cert mgr install app info");
        return MLS_CERT_MGR_FAILURE;
    }
    info->appId = appId;
    info->handle = handle;
    oxel_osal_string_num_copy(info->appIdentifier, identifier.get(), sizeof(info->appIdentifier));
    oxel_osal_string_num_copy(info->entity, entity.get(), sizeof(info->entity));
    if (developerId == nullptr) {
        MGR_LOGD("Developer ID is NULL!!");
    } else {
        oxel_osal_string_num_copy(info->developerId, developerId, sizeof(info->developerId));
    }
    if (!mlcert::AddPendingInstall(handle->pending_installs, info)) {
        MGR_LOGE("Error in allocating memory for cert mgr install app info");
        delete info;
        return MLS_CERT_MGR_FAILURE;
    }
    if (mlcert::StartThread(handle, certi_mgr_certificate_retrieval_thread, info) != 0) {
        MGR_LOGE("Thread create failed.");
        // info is taken back from the pending list before the delete, so the list does not keep a
        // freed pointer.
        mlcert::TakeWithdrawnInstall(handle->pending_installs, info);
        delete info;
        return MLS_CERT_MGR_FAILURE;
    }
    return MLS_CERT_MGR_SUCCESS;
}

// Removes queued retrievals, store entries and certificate files for appId, and drops the timers
// once the store is empty.
uint32_t mls_cert_mgr_app_uninstalled(CertmgrHandle* handle, uint32_t appId) {
    if (handle == nullptr || handle->install_mutex == nullptr) return MLS_CERT_MGR_BAD_ARGUMENT;
    mlcert::TimerSet old;
    {
        mlcert::InstallLock hold(handle);
        // A retrieval started before and not yet begun must not bring the application back.
        mlcert::WithdrawPendingInstalls(handle->pending_installs, appId);
        {
            // The removal lock covers both store removals and the file deletion as one step. The
            // manufacturer recheck takes the same lock around its two writes.
            mlcert::RemovalLock removing(handle);
            cert_mgr_remove_retrieval_attributes(handle->store, appId);
            cert_mgr_remove_revocation_attributes(handle->store, appId);
            mlcert::RemoveCertificateFiles(appId);
        }
        // Timers stop when no retrieval or revocation entry remains. They are freed after the
        // install lock is released.
        if (!mlcert::AnyEntries(handle)) old = mlcert::DetachTimers(handle);
    }
    mlcert::FreeTimers(old);
    return MLS_CERT_MGR_SUCCESS;
}

uint32_t mls_cert_mgr_perform_manual_revocation(CertmgrHandle* handle) {
    if (handle == nullptr) return MLS_CERT_MGR_BAD_ARGUMENT;
    MGR_LOGI("Performing manual revocation!!!");
    // Runs the revocation callback on the caller's thread and reports success whatever the step
    // found.
    certi_mgr_revocation_cb(handle);
    return MLS_CERT_MGR_SUCCESS;
}

uint32_t mls_cert_mgr_zero_query_period_revocation(CertmgrHandle* handle) {
    if (handle == nullptr) return MLS_CERT_MGR_BAD_ARGUMENT;
    // The thread is kept in handle->threads, so deinit waits for it.
    if (mlcert::StartThread(handle, certi_mgr_zero_query_period_revocation_thread, handle) != 0) {
        MGR_LOGE("Thread create failed.");
        return MLS_CERT_MGR_FAILURE;
    }
    return MLS_CERT_MGR_SUCCESS;
}

uint32_t mls_cert_mgr_deinit(CertmgrHandle* handle) {
    if (handle == nullptr) return MLS_CERT_MGR_BAD_ARGUMENT;
    mlcert::TimerSet old;
    {
        mlcert::InstallLock hold(handle);
        old = mlcert::DetachTimers(handle);
    }
    mlcert::FreeTimers(old);
    // Retrieval and zero-period threads finish their work before the handle goes.
    mlcert::JoinAndDeleteThreadList(handle->threads);
    // Nulled after the list is deleted, so Release is not handed the deleted list.
    handle->threads = nullptr;
    mlcert::Release(handle);
    MGR_LOGI("CertmgrHandle Handle freed!!!");
    return MLS_CERT_MGR_SUCCESS;
}

}  // extern "C"
