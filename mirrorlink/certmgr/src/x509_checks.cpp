// The X.509 operations of validation: trust chain, signature link and dates.
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/x509.h>

#include <string>

#include "log.h"
#include "mlcert/cert_mgr_validation.h"
#include "openssl_error.h"
#include "x509_checks.h"
#include "x509_files.h"

namespace {

// The printed time goes into a memory BIO and is read back into a 40-byte buffer, keeping one byte
// for the terminator. If the BIO cannot be made or gives nothing, the text is empty.
std::string TimeText(const ASN1_TIME* time) {
    mlcert::Bio bio(BIO_new(BIO_s_mem()));
    if (!bio) return std::string();
    ASN1_TIME_print(bio.get(), time);
    char text[40] = {};
    int got = BIO_read(bio.get(), text, sizeof(text) - 1);
    return got > 0 ? std::string(text, got) : std::string();
}

}  // namespace

namespace mlcert {

uint32_t CheckTrustChain(X509_STORE* store, X509* cert, std::string* reason) {
    // No intermediates are passed, so cert verifies only when a root in the store issued it
    // directly.
    int error = VerifyChain(store, cert, {});
    // The log shows 1 for success and 0 for a refusal, not the verify error itself.
    UTILS_LOGD("Verification return code: %d", error == X509_V_OK ? 1 : 0);
    if (error != X509_V_OK) {
        *reason = VerifyReason(error);
        UTILS_LOGE("Verification failed%s", reason->c_str());
        return 1;
    }
    return 0;
}

uint32_t CheckSignature(X509* cert, X509* issuer) {
    // X509_get0_pubkey returns the key owned by issuer, so nothing is freed here.
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    if (key == nullptr) {
        UTILS_LOGE("Error getting public key from certificate%s", OpensslReason().c_str());
        return kNoIssuerKey;
    }
    // X509_verify returns 1 only when the signature verifies; both 0 and -1 are treated as a
    // refusal.
    int verified = X509_verify(cert, key);
    UTILS_LOGD("verifying the signature(%d)", verified);
    if (verified != 1) {
        UTILS_LOGE("signature verification failed%s", OpensslReason().c_str());
        return 1;
    }
    UTILS_LOGD("signature verification success");
    return 0;
}

}  // namespace mlcert

extern "C" {

// Returns 1 for a null path, 2 or 3 when the certificate fails to load, 6 without a store, and
// otherwise CheckTrustChain's 0 or 1.
uint32_t cert_mgr_validate_x509_trustchain(const char* certPath, const char* rootPath) {
    if (certPath == nullptr || rootPath == nullptr) {
        UTILS_LOGE("Invalid input paramaters");
        return 1;
    }
    mlcert::ForgetOpensslErrors();
    mlcert::LoadedCert cert = mlcert::LoadPem(certPath);
    if (uint32_t rc = mlcert::ReportLoad(cert)) return rc;
    mlcert::Store store = mlcert::TrustStore(rootPath);
    if (!store) {
        UTILS_LOGE("Error loading CA cert or chain file%s", mlcert::OpensslReason().c_str());
        return mlcert::kNoTrustStore;
    }
    std::string reason;
    return mlcert::CheckTrustChain(store.get(), cert.cert.get(), &reason);
}

uint32_t cert_mgr_verify_x509_signature(const char* certPath, const char* issuerPath) {
    if (certPath == nullptr || issuerPath == nullptr) {
        UTILS_LOGE("signature verification failed");
        return 1;
    }
    mlcert::ForgetOpensslErrors();
    mlcert::CertPair pair = mlcert::LoadPemPair(certPath, issuerPath);
    // The certificate's load is reported before the issuer's, so when both fail the result is the
    // certificate's code.
    if (uint32_t rc = mlcert::ReportLoad(pair.cert)) return rc;
    if (uint32_t rc = mlcert::ReportLoad(pair.issuer)) return rc;
    return mlcert::CheckSignature(pair.cert.cert.get(), pair.issuer.cert.get());
}

uint32_t cert_mgr_validate_certificate_date(X509* cert, uint64_t now) {
    if (cert == nullptr) {
        UTILS_LOGE("Invalid Params!!");
        return 1;
    }
    const ASN1_TIME* not_before = X509_get0_notBefore(cert);
    const ASN1_TIME* not_after = X509_get0_notAfter(cert);
    UTILS_LOGD("Certificate valid from= %s", TimeText(not_before).c_str());
    UTILS_LOGD("Certificate valid till= %s", TimeText(not_after).c_str());
    // now is read as seconds since the epoch, the unit X509_cmp_time compares against.
    time_t at = static_cast<time_t>(now);
    int before = X509_cmp_time(not_before, &at);
    int after = X509_cmp_time(not_after, &at);
    // X509_cmp_time returns 0 only when it cannot compare, for example with a malformed time, so
    // either zero rejects the certificate.
    if (before == 0 || after == 0) {
        UTILS_LOGE("Inputs are Invalid!!!");
        return 1;
    }
    // Negative means the certificate time is at or before now. Valid therefore needs notBefore at
    // or before now and notAfter after it.
    if (before < 0 && after > 0) {
        UTILS_LOGD("Certificate dates are valid!!!");
        return 0;
    }
    UTILS_LOGE("Certificate dates are In-valid!!!");
    return 1;
}

}  // extern "C"
