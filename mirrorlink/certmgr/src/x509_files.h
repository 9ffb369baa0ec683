// Loading certificates and making the store every verification uses.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "openssl_ptr.h"

namespace mlcert {

enum class LoadResult { kOk, kNoFile, kNoCert };

// A certificate read from a file, or why it is not there.
struct LoadedCert {
    Cert cert;
    LoadResult result = LoadResult::kNoFile;
    std::string reason;  // the failure's reason (": ..."), taken when it happened
};

// The first PEM certificate of path. The file is read once.
LoadedCert LoadPem(const std::string& path);
// The certificate of path as DER, else its first PEM certificate, from one read of the file.
LoadedCert LoadDerOrPem(const std::string& path);

// Result codes of the X.509 operations' certificate loading (their 2 and 3).
const uint32_t kNoFileReader = 2;
const uint32_t kNoCertificate = 3;
// cert_mgr_verify_x509_signature's 5: the issuer's certificate has no usable public key.
const uint32_t kNoIssuerKey = 5;
// cert_mgr_validate_x509_trustchain's 6: the root file gave no store to verify against.
const uint32_t kNoTrustStore = 6;

// A load's result as the X.509 operations give it, a failure logged as they log it: 0,
// kNoFileReader ("Error creating file bio") or kNoCertificate ("Error loading cert into
// memory").
uint32_t ReportLoad(const LoadedCert& loaded);

// A certificate and its issuer, each the first PEM certificate of its file (the signature and
// OCSP checks' inputs).
struct CertPair {
    LoadedCert cert;
    LoadedCert issuer;
};
CertPair LoadPemPair(const std::string& cert_path, const std::string& issuer_path);

// A store holding only root_file's certificates (never the system's CA folders), checking
// at the platform's wall-clock time, which tolerates unhandled critical extensions only when
// they are the MirrorLink extensions the manager reads (application information, developer
// ID, server IDs, manufacturers). Null when the root file cannot be loaded.
Store TrustStore(const std::string& root_file);
// Points a verification at the wall-clock time (for stores made elsewhere).
void UseWallClock(X509_VERIFY_PARAM* param);

// Verifies leaf with untrusted as the intermediates against the store; returns OpenSSL's
// verify error (X509_V_OK when it verifies).
int VerifyChain(X509_STORE* store, X509* leaf, const std::vector<X509*>& untrusted);

}  // namespace mlcert
