// Loading certificates and making the store every verification uses.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "openssl_ptr.h"

namespace mlcert {

enum class LoadResult { kOk, kNoFile, kNoCert };

// The first PEM certificate of path. The file is read once.
LoadResult LoadPem(const std::string& path, Cert* out);
// The certificate of path as DER, else its first PEM certificate, from one read of the file.
LoadResult LoadDerOrPem(const std::string& path, Cert* out);

// Result codes of the X.509 operations' certificate loading (their 2 and 3).
const uint32_t kNoFileReader = 2;
const uint32_t kNoCertificate = 3;

// The first PEM certificate of path, failures logged as the X.509 operations log them:
// 0, kNoFileReader ("Error creating file bio") or kNoCertificate ("Error loading cert into
// memory").
uint32_t LoadPemLogged(const char* path, Cert* out);
// A certificate and its issuer, each the first PEM certificate of its file; the first failure
// as LoadPemLogged gives it.
uint32_t LoadCertPair(const char* cert_path, const char* issuer_path, Cert* cert, Cert* issuer);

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
