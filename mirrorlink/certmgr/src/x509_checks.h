// The X.509 checks of validation on certificates already loaded, so that one step reads each
// file once. The exported operations of the same names load their files and call these.
#pragma once

#include <stdint.h>

#include <string>

#include "openssl_ptr.h"

namespace mlcert {

// 0 when cert verifies against the store's roots alone, 1 otherwise, logged as
// cert_mgr_validate_x509_trustchain logs it; *reason receives OpenSSL's reason for a refusal.
uint32_t CheckTrustChain(X509_STORE* store, X509* cert, std::string* reason);
// 0 when cert is signed by issuer's key; 1 when not, kNoIssuerKey (x509_files.h) when issuer
// has no usable key; logged as cert_mgr_verify_x509_signature logs it.
uint32_t CheckSignature(X509* cert, X509* issuer);

}  // namespace mlcert
