#include "x509_files.h"

#include <errno.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <string.h>

#include <platform/clock.h>
#include <platform/fs.h>

#include "log.h"
#include "mirrorlink_oids.h"
#include "openssl_error.h"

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

// Certificate files are a few kilobytes; a larger one is read this far and fails to parse.
const size_t kMaxCertFileBytes = 1024 * 1024;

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

Cert PemFromText(const std::string& text) {
    Bio bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) return Cert();
    return Cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
}

// Reads path whole; false (the loaded result says why) when it cannot be read.
bool ReadCertFile(const std::string& path, std::string* text, LoadedCert* loaded) {
    ForgetOpensslErrors();  // what a failure reports is this load's own reason
    if (platform::ReadFileBytes(path, text, kMaxCertFileBytes) >= 0) return true;
    loaded->result = LoadResult::kNoFile;
    loaded->reason = std::string(": ") + strerror(errno);
    return false;
}

void TakePem(const std::string& text, LoadedCert* loaded) {
    loaded->cert = PemFromText(text);
    loaded->result = loaded->cert ? LoadResult::kOk : LoadResult::kNoCert;
    loaded->reason = loaded->cert ? std::string() : OpensslReason();
}

}  // namespace

LoadedCert LoadPem(const std::string& path) {
    LoadedCert loaded;
    std::string text;
    if (ReadCertFile(path, &text, &loaded)) TakePem(text, &loaded);
    return loaded;
}

LoadedCert LoadDerOrPem(const std::string& path) {
    LoadedCert loaded;
    std::string text;
    if (!ReadCertFile(path, &text, &loaded)) return loaded;
    const unsigned char* der = reinterpret_cast<const unsigned char*>(text.data());
    loaded.cert.reset(d2i_X509(nullptr, &der, static_cast<long>(text.size())));
    if (loaded.cert) {
        loaded.result = LoadResult::kOk;
        return loaded;
    }
    ERR_clear_error();  // a PEM file is no DER: not a failure to report
    TakePem(text, &loaded);
    return loaded;
}

CertPair LoadPemPair(const std::string& cert_path, const std::string& issuer_path) {
    CertPair pair;
    pair.cert = LoadPem(cert_path);
    pair.issuer = LoadPem(issuer_path);
    return pair;
}

uint32_t ReportLoad(const LoadedCert& loaded) {
    switch (loaded.result) {
        case LoadResult::kNoFile:
            UTILS_LOGE("Error creating file bio%s", loaded.reason.c_str());
            return kNoFileReader;
        case LoadResult::kNoCert:
            UTILS_LOGE("Error loading cert into memory%s", loaded.reason.c_str());
            return kNoCertificate;
        case LoadResult::kOk:
        default:
            return 0;
    }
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
    CertStack chain(sk_X509_new_null());
    if (!chain) return X509_V_ERR_OUT_OF_MEM;
    for (X509* cert : untrusted) {
        if (sk_X509_push(chain.get(), cert) <= 0) return X509_V_ERR_OUT_OF_MEM;
    }
    StoreContext context(X509_STORE_CTX_new());
    if (!context || X509_STORE_CTX_init(context.get(), store, leaf, chain.get()) != 1) {
        return X509_V_ERR_UNSPECIFIED;
    }
    UseWallClock(X509_STORE_CTX_get0_param(context.get()));
    return X509_verify_cert(context.get()) == 1 ? X509_V_OK
                                                : X509_STORE_CTX_get_error(context.get());
}

}  // namespace mlcert
