// Certificate validation: the chain against the MirrorLink root, the application
// certificate's signature, dates and MirrorLink extensions, and the first OCSP query.
#pragma once

#include <openssl/types.h>

#include "cert_mgr_attributes.h"
#include "cert_mgr_types.h"

#ifdef __cplusplus
extern "C" {
#endif

// Validation results.
#define CERT_VALID_OK 0u
#define CERT_VALID_CHAIN_REFUSED 81u
#define CERT_VALID_SIGNATURE 83u
#define CERT_VALID_CERTIFICATE 84u  // missing, unreadable or outside its dates
#define CERT_VALID_BLACKLISTED_VERSION 85u
#define CERT_VALID_SERVER_ID 86u
#define CERT_VALID_OCSP_FAILED 87u
#define CERT_VALID_NO_FIRST_CONNECTION 88u
#define CERT_VALID_MANUFACTURER 89u
#define CERT_VALID_PLATFORM_ID 96u
#define CERT_VALID_RUNTIME_ID 97u

// Validates the stored chain of the entry's application and makes its first OCSP query; on
// an answer the application moves to the revocation file (events 2 and 1 when it is good).
VENDOR_EXPORT uint32_t mls_cert_mgr_perform_validation_and_revocation(CertmgrHandle* handle,
                                                                      const char* chainPath,
                                                                      RetrievalAttributes* entry);
// Reads the MirrorLink items of a certificate (DER or PEM). Each non-null output receives a
// new text (caller frees) or stays untouched when the certificate lacks the item. ocspUrl
// is the certificate's first OCSP address.
VENDOR_EXPORT uint32_t mls_cert_mgr_parse_app_certificate(CertmgrHandle* handle,
                                                          const char* certPath, char** appInfo,
                                                          char** developerId, char** ocspUrl,
                                                          char** serverIds, char** manufacturers);
VENDOR_EXPORT uint32_t mls_cert_mgr_validate_blacklist_versions(CertmgrHandle* handle,
                                                                const char* appInfo);
VENDOR_EXPORT uint32_t mls_cert_mgr_get_appIdentifier_entity(const char* appInfo,
                                                             char** appIdentifier, char** entity);
VENDOR_EXPORT uint32_t mls_cert_mgr_remove_dot(char* text);
// 0 when the first certificate of certPath verifies against the root file alone.
VENDOR_EXPORT uint32_t cert_mgr_validate_x509_trustchain(const char* certPath,
                                                         const char* rootPath);
// 0 when the first certificate of certPath is signed by the key of issuerPath's first one.
VENDOR_EXPORT uint32_t cert_mgr_verify_x509_signature(const char* certPath, const char* issuerPath);
// 0 when now (seconds since 1970) lies within the certificate's dates.
VENDOR_EXPORT uint32_t cert_mgr_validate_certificate_date(X509* cert, uint64_t now);

#ifdef __cplusplus
}
#endif
