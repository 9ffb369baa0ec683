// Loading certificates and making the store every verification uses.
#pragma once

#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <memory>
#include <string>
#include <vector>

namespace mlcert {

struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
using Cert = std::unique_ptr<X509, X509Free>;
using Store = std::unique_ptr<X509_STORE, StoreFree>;

enum class LoadResult { kOk, kNoFile, kNoCert };

// The first PEM certificate of path.
LoadResult LoadPem(const std::string& path, Cert* out);
// The certificate of path as DER, else its first PEM certificate.
LoadResult LoadDerOrPem(const std::string& path, Cert* out);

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
