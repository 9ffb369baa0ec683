#include "x509_files.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <string.h>

#include <platform/clock.h>

#include "mirrorlink_oids.h"

namespace mlcert {
namespace {

// The MirrorLink extensions the manager reads and checks itself; any other critical
// extension OpenSSL does not handle makes the certificate unusable.
const char* const kReadExtensions[] = {kAppInfoOid, kDeveloperIdOid, kServerIdsOid,
                                       kManufacturersOid};

bool IsReadExtension(const char* oid) {
    for (const char* known : kReadExtensions) {
        if (strcmp(oid, known) == 0) return true;
    }
    return false;
}

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// True when every critical extension of cert that OpenSSL does not handle is one of the
// MirrorLink extensions the manager reads.
bool OnlyReadExtensionsCriticalUnhandled(X509* cert) {
    if (cert == nullptr) return false;
    for (int i = 0; i < X509_get_ext_count(cert); ++i) {
        X509_EXTENSION* ext = X509_get_ext(cert, i);
        if (!X509_EXTENSION_get_critical(ext) || X509_supported_extension(ext)) continue;
        char oid[128];
        OBJ_obj2txt(oid, sizeof(oid), X509_EXTENSION_get_object(ext), 1);
        if (!IsReadExtension(oid)) return false;
    }
    return true;
}

int VerifyCallback(int ok, X509_STORE_CTX* ctx) {
    if (!ok && X509_STORE_CTX_get_error(ctx) == X509_V_ERR_UNHANDLED_CRITICAL_EXTENSION &&
        OnlyReadExtensionsCriticalUnhandled(X509_STORE_CTX_get_current_cert(ctx))) {
        X509_STORE_CTX_set_error(ctx, X509_V_OK);
        return 1;
    }
    return ok;
}

}  // namespace

LoadResult LoadPem(const std::string& path, Cert* out) {
    Bio bio(BIO_new_file(path.c_str(), "r"));
    if (!bio) return LoadResult::kNoFile;
    out->reset(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    return *out ? LoadResult::kOk : LoadResult::kNoCert;
}

LoadResult LoadDerOrPem(const std::string& path, Cert* out) {
    Bio bio(BIO_new_file(path.c_str(), "rb"));
    if (!bio) return LoadResult::kNoFile;
    out->reset(d2i_X509_bio(bio.get(), nullptr));
    if (*out) return LoadResult::kOk;
    return LoadPem(path, out);
}

void UseWallClock(X509_VERIFY_PARAM* param) {
    X509_VERIFY_PARAM_set_time(param,
                               static_cast<time_t>(platform::clock::WallNowNs() / 1000000000));
}

Store TrustStore(const std::string& root_file) {
    Store store(X509_STORE_new());
    if (!store) return store;
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_file());
    if (lookup == nullptr ||
        X509_LOOKUP_load_file(lookup, root_file.c_str(), X509_FILETYPE_PEM) != 1) {
        return Store();
    }
    X509_STORE_set_verify_cb(store.get(), VerifyCallback);
    UseWallClock(X509_STORE_get0_param(store.get()));
    return store;
}

int VerifyChain(X509_STORE* store, X509* leaf, const std::vector<X509*>& untrusted) {
    STACK_OF(X509)* chain = sk_X509_new_null();
    if (chain == nullptr) return X509_V_ERR_OUT_OF_MEM;
    for (X509* cert : untrusted) sk_X509_push(chain, cert);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    int error = X509_V_ERR_UNSPECIFIED;
    if (ctx != nullptr && X509_STORE_CTX_init(ctx, store, leaf, chain) == 1) {
        UseWallClock(X509_STORE_CTX_get0_param(ctx));
        error = X509_verify_cert(ctx) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
    }
    X509_STORE_CTX_free(ctx);
    sk_X509_free(chain);
    return error;
}

}  // namespace mlcert
