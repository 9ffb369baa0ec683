// Certificate retrieval: download of an application's chain from the ACMS server, its split
// into one file per certificate, and the retrieval thread and timer callback.
#pragma once

#include "cert_mgr_attributes.h"
#include "cert_mgr_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CERT_CHAIN_MAX_PARTS 2048
#define CERT_CHAIN_PATH_BYTES 2048
// Bytes of a part file: the block's text and what follows it, cut here.
#define CERT_CHAIN_PART_BYTES 10239

// Filled by cert_mgr_divide_x509_cert_chain; the caller zeroes it first and releases each
// path with oxel_osal_mem_free (or cert_mgr_free_cert_chain_parts).
typedef struct CertChainParts {
    uint32_t count;
    char* parts[CERT_CHAIN_MAX_PARTS];
} CertChainParts;

// What mls_cert_mgr_app_installed hands to its retrieval thread, which releases it.
typedef struct InstallAppInfo {
    uint32_t appId;
    char appIdentifier[CERT_MGR_NAME_BYTES];
    char entity[CERT_MGR_NAME_BYTES];
    char developerId[CERT_MGR_NAME_BYTES];
    CertmgrHandle* handle;
} InstallAppInfo;

// Forms the ACMS request URL (query values percent-encoded), downloads and saves the body
// whatever the HTTP status. On 0: path holds the saved file, *body the body (caller frees),
// *httpStatus the status.
VENDOR_EXPORT uint32_t mls_cert_mgr_form_url_download_certi(
    CertmgrHandle* handle, uint32_t appId, char* path, int32_t pathSize, char** body,
    uint64_t* httpStatus, const char* appIdentifier, const char* entity, const char* developerId);
// Splits the PEM chain file into chainPath_1, chainPath_2, ... (at most 2048 parts); 0 always,
// the caller looks at parts->count.
VENDOR_EXPORT uint32_t cert_mgr_divide_x509_cert_chain(const char* chainPath,
                                                       CertChainParts* parts);
VENDOR_EXPORT void cert_mgr_free_cert_chain_parts(CertChainParts* parts);
// Thread entry (started by mls_cert_mgr_app_installed): the first retrieval.
VENDOR_EXPORT void* certi_mgr_certificate_retrieval_thread(void* info);
// Retrieval timer callback: retries every application still in the retrieval file.
VENDOR_EXPORT void certi_mgr_retrieval_cb(void* handle);

#ifdef __cplusplus
}
#endif
