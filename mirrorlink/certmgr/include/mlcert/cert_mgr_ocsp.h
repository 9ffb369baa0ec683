// OCSP revocation check of one application certificate.
#pragma once

#include <openssl/types.h>

#include "cert_mgr_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define E_MLS_CERT_MGR_VALIDATION_SUCCESS 0u
#define E_MLS_CERT_MGR_VALIDATION_FAILURE 1u
#define E_MLS_CERT_MGR_FILE_READER_FAILURE 2u
#define E_MLS_CERT_MGR_CERT_READ_FAILURE 3u
#define E_MLS_CERT_MGR_OCSP_RESPONSE_TRY_LATER 7u
#define E_MLS_CERT_MGR_OCSP_RESPONSE_INTERNAL_ERROR 8u
#define E_MLS_CERT_MGR_OCSP_CERT_STATUS_REVOKED 9u
#define E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR 11u
#define E_MLS_CERT_MGR_OCSP_RESPONSE_NONCE_FAILURE 12u
#define E_MLS_CERT_MGR_OCSP_RESPONSE_VERIFY_FAILURE 13u

// Seconds one wait of the exchange (connect, send, each read) may take. The whole exchange
// ends at a deadline as well (30 s, the property "vendor.mls.ocsp.deadline_ms" in
// milliseconds), and an answer may bring at most 1 MiB, headers included.
#define MLS_CERT_MGR_OCSP_WAIT_SECONDS 30

// Asks ocspUrl (null: the ACMS server's "/OCSP") about certPath's first certificate, issued
// by issuerPath's first one. periods (query, restricted grace, non-restricted grace, hours;
// zeroed by the caller) receive the MirrorLink periods of an answer that verified against the
// root certificate and carried the request's nonce; 0 where it carried none.
VENDOR_EXPORT uint32_t cert_mgr_check_x509_revocation(const char* certPath, const char* issuerPath,
                                                      uint32_t* periods, const char* ocspUrl);
// A store holding rootFile's certificates (and rootDir's, when given); never the system's
// default CA locations. Null when rootFile is null or unreadable. The caller frees it.
VENDOR_EXPORT X509_STORE* OCSP_setup_verify(const char* rootFile, const char* rootDir);

#ifdef __cplusplus
}
#endif
