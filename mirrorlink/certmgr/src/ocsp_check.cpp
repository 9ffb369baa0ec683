// The OCSP revocation check: request, exchange, and the verdict on the answer.
#include <openssl/http.h>
#include <openssl/ocsp.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "extension_text.h"
#include "log.h"
#include "mlcert/cert_mgr_ocsp.h"
#include "ocsp_check.h"
#include "ocsp_exchange.h"
#include "openssl_error.h"
#include "settings.h"
#include "x509_files.h"

namespace {

// Extensions of a successful OCSP answer that carry the three periods; ReadPeriods stores them at
// periods[0], [1] and [2], in this order.
const char kQueryOid[] = "1.3.6.1.4.1.41577.1.1";
const char kRgraceOid[] = "1.3.6.1.4.1.41577.1.2";
const char kNrgraceOid[] = "1.3.6.1.4.1.41577.1.3";

// The loader's failure codes equal the public ones, so a failed load returns ReportLoad's code
// unchanged.
static_assert(mlcert::kNoFileReader == E_MLS_CERT_MGR_FILE_READER_FAILURE &&
                  mlcert::kNoCertificate == E_MLS_CERT_MGR_CERT_READ_FAILURE,
              "the check reports the loader's codes as they are");

// The request and the id it was built for: the request owns a duplicate of the id, and this copy
// is what OCSP_resp_find_status looks up in the answer.
struct Request {
    mlcert::OcspRequest request;
    mlcert::OcspCertId id;  // kept to find the answer for the certificate
};

// Maps a responder status other than successful to the manager's code. The sig-required and
// unauthorized cases also log the lines of the broader cases, and any status not listed, including
// an unknown value, becomes the validation failure.
uint32_t StatusResult(int status) {
    switch (status) {
        case OCSP_RESPONSE_STATUS_MALFORMEDREQUEST:
            UTILS_LOGE("UN_AUTHORIZED/SIG_REQUIRED/MALFORMED_REQUEST !!!!");
            return E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR;
        case OCSP_RESPONSE_STATUS_INTERNALERROR:
            UTILS_LOGE("INTERNAL_ERROR !!!!");
            return E_MLS_CERT_MGR_OCSP_RESPONSE_INTERNAL_ERROR;
        case OCSP_RESPONSE_STATUS_TRYLATER:
            UTILS_LOGE("TRY_LATER !!!!");
            return E_MLS_CERT_MGR_OCSP_RESPONSE_TRY_LATER;
        case OCSP_RESPONSE_STATUS_SIGREQUIRED:
            UTILS_LOGE("SIG_REQUIRED !!!!");
            UTILS_LOGE("UN_AUTHORIZED/SIG_REQUIRED/MALFORMED_REQUEST !!!!");
            return E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR;
        case OCSP_RESPONSE_STATUS_UNAUTHORIZED:
            UTILS_LOGE("UN_AUTHORIZED !!!!");
            UTILS_LOGE("SIG_REQUIRED !!!!");
            UTILS_LOGE("UN_AUTHORIZED/SIG_REQUIRED/MALFORMED_REQUEST !!!!");
            return E_MLS_CERT_MGR_OCSP_RESPONSE_ERROR;
        default:
            UTILS_LOGE("Default case !!!!");
            return E_MLS_CERT_MGR_VALIDATION_FAILURE;
    }
}

// Reads each extension's text with strtoul in base 0, so "0x1E" gives 30, "010" gives 8, and text
// without leading digits gives 0. Empty texts and unknown OIDs are skipped, an index not met keeps
// its earlier value, and a repeated OID's last value wins.
void ReadPeriods(OCSP_BASICRESP* basic, uint32_t* periods) {
    for (int i = 0; i < OCSP_BASICRESP_get_ext_count(basic); ++i) {
        X509_EXTENSION* ext = OCSP_BASICRESP_get_ext(basic, i);
        std::string text = mlcert::ExtensionText(ext);
        if (text.empty()) continue;
        std::string name = mlcert::ExtensionName(X509_EXTENSION_get_object(ext), 2048);
        uint32_t value = static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 0));
        if (name == kQueryOid) {
            UTILS_LOGD("Query extension");
            periods[0] = value;
            UTILS_LOGD("Copied query: %d", value);
        } else if (name == kRgraceOid) {
            UTILS_LOGD("Restricted Grace extension");
            periods[1] = value;
            UTILS_LOGD("Copied rgrace: %d", value);
        } else if (name == kNrgraceOid) {
            UTILS_LOGD("Non-Restricted Grace extension");
            periods[2] = value;
            UTILS_LOGD("Copied nrgrace: %d", value);
        } else {
            UTILS_LOGD("Unknown Extension !!!!");
        }
    }
}

enum class Outcome { kFailure, kSuccess, kRevoked, kNonce, kVerify };

// The verdict on a successful answer; periods are read only from an answer whose signature
// verifies against the root and whose nonce matches.
uint32_t JudgeBasic(OCSP_RESPONSE* response, const Request& request, uint32_t* periods) {
    // get1 hands back a new basic answer; it is owned here and freed on every return.
    mlcert::OcspBasic basic(OCSP_response_get1_basic(response));
    if (!basic) {
        UTILS_LOGE("Error in fetching basic resp from OCSP responce%s",
                   mlcert::OpensslReason().c_str());
        UTILS_LOGE("Parse_response  VALIDATION_FAILURE!!!!");
        return E_MLS_CERT_MGR_VALIDATION_FAILURE;
    }
    // Each later check overwrites the outcome, so a signature or store failure beats a nonce
    // failure, which beats the certificate status. A revoked answer with a bad signature reports
    // the verify failure, and a good answer with no entry for the id stays a plain failure.
    Outcome outcome = Outcome::kFailure;
    int status = -1, reason = 0;
    // A null id, left when OCSP_cert_to_id failed, skips the lookup and keeps the outcome at
    // failure.
    if (request.id && OCSP_resp_find_status(basic.get(), request.id.get(), &status, &reason,
                                            nullptr, nullptr, nullptr) == 1) {
        if (status == V_OCSP_CERTSTATUS_GOOD) outcome = Outcome::kSuccess;
        if (status == V_OCSP_CERTSTATUS_REVOKED) outcome = Outcome::kRevoked;
    }
    // Any result of 1 or more from OCSP_check_nonce counts as a match; 0 and -1 do not.
    bool nonce_ok = OCSP_check_nonce(request.request.get(), basic.get()) >= 1;
    if (!nonce_ok) {
        UTILS_LOGE("Error in matching the nonce of req & res");
        outcome = Outcome::kNonce;
    }
    bool signature_ok = false;
    // OCSP_setup_verify is the function defined below, given the root certificate file alone; the
    // Store frees what it returns.
    mlcert::Store store(OCSP_setup_verify(mlcert::RootCertPath().c_str(), nullptr));
    if (!store) {
        UTILS_LOGE("Error in OCSP_setup_verify!!");
        outcome = Outcome::kFailure;
    } else {
        UTILS_LOGD("Root File setup done!!!");
        // Verified against that store with no extra certificates and default flags.
        if (OCSP_basic_verify(basic.get(), nullptr, store.get(), 0) < 1) {
            UTILS_LOGE("Error validating Certificate signature!!%s",
                       mlcert::OpensslReason().c_str());
            outcome = Outcome::kVerify;
        } else {
            UTILS_LOGD("Certificate signature validation Success!!!");
            signature_ok = true;
        }
    }
    // Otherwise periods keeps whatever the caller put in it.
    if (signature_ok && nonce_ok) ReadPeriods(basic.get(), periods);
    switch (outcome) {
        case Outcome::kSuccess:
            UTILS_LOGD("Parse_response  VALIDATION_SUCCESS!!!!");
            return E_MLS_CERT_MGR_VALIDATION_SUCCESS;
        case Outcome::kRevoked:
            UTILS_LOGD("Parse_response  VALIDATION_REVOKED!!!!");
            return E_MLS_CERT_MGR_OCSP_CERT_STATUS_REVOKED;
        case Outcome::kNonce:
            UTILS_LOGE("Parse_response  VALIDATION_NONCE_FAIL!!!!");
            return E_MLS_CERT_MGR_OCSP_RESPONSE_NONCE_FAILURE;
        case Outcome::kVerify:
            UTILS_LOGE("Parse_response  VALIDATION_VERIFY_FAILED!!!!");
            return E_MLS_CERT_MGR_OCSP_RESPONSE_VERIFY_FAILURE;
        case Outcome::kFailure:
        default:
            UTILS_LOGE("Parse_response  VALIDATION_FAILURE!!!!");
            return E_MLS_CERT_MGR_VALIDATION_FAILURE;
    }
}

// Builds the request, sends it to url and judges the answer; every return before JudgeBasic leaves
// periods untouched.
uint32_t Check(const mlcert::LoadedCert* cert_file, const mlcert::LoadedCert* issuer_file,
               uint32_t* periods, const std::string& url) {
    if (cert_file == nullptr || issuer_file == nullptr || periods == nullptr) {
        UTILS_LOGE("Invalid input patameters passed");
        return E_MLS_CERT_MGR_VALIDATION_FAILURE;
    }
    if (uint32_t rc = mlcert::ReportLoad(*cert_file)) return rc;
    if (uint32_t rc = mlcert::ReportLoad(*issuer_file)) return rc;
    X509* cert = cert_file->cert.get();
    X509* issuer = issuer_file->cert.get();
    // Cleared so that the OpenSSL reasons logged below belong to this check alone.
    mlcert::ForgetOpensslErrors();
    Request request;
    request.request.reset(OCSP_REQUEST_new());
    if (!request.request) {
        UTILS_LOGE("Unable to create OCSP request%s", mlcert::OpensslReason().c_str());
        UTILS_LOGE("Error in preparing request");
        return E_MLS_CERT_MGR_VALIDATION_FAILURE;
    }
    // The id is needed twice: kept in request.id to match the answer, and duplicated for the
    // request. A missing or unadded id is only logged; the request still goes out, and its answer
    // is then judged a failure.
    request.id.reset(OCSP_cert_to_id(nullptr, cert, issuer));
    mlcert::OcspCertId sent_id(request.id ? OCSP_CERTID_dup(request.id.get()) : nullptr);
    if (!sent_id) {
        UTILS_LOGE("Unable to get certificate id%s", mlcert::OpensslReason().c_str());
    } else if (OCSP_request_add0_id(request.request.get(), sent_id.get()) == nullptr) {
        UTILS_LOGE("Unable to add certificate id%s", mlcert::OpensslReason().c_str());
    } else {
        sent_id.release();  // the request owns it now
    }
    // A null value with length -1 lets OpenSSL make a random nonce of its default length; a
    // failure here is only logged.
    if (OCSP_request_add1_nonce(request.request.get(), nullptr, -1) != 1) {
        UTILS_LOGE("Unable to add nonce%s", mlcert::OpensslReason().c_str());
    }
    char* host = nullptr;
    char* port = nullptr;
    char* path = nullptr;
    int ssl = 0;
    // OpenSSL allocates host, port and path, and the OpensslText owners free them on every return.
    // A URL with ssl set is refused, since the exchange speaks plain HTTP.
    int parsed = OSSL_HTTP_parse_url(url.c_str(), &ssl, nullptr, &host, &port, nullptr, &path,
                                     nullptr, nullptr);
    mlcert::OpensslText owned_host(host), owned_port(port), owned_path(path);
    if (parsed != 1 || ssl != 0) {
        UTILS_LOGE("Error parsing OCSP URL or https URL: %s%s", url.c_str(),
                   mlcert::OpensslReason().c_str());
        return E_MLS_CERT_MGR_VALIDATION_FAILURE;
    }
    UTILS_LOGD("Host:%s port:%s path:%s", host, port, path);
    // The exchange is bounded per wait, as a whole and in bytes read; a failure of any kind comes
    // back as a null response.
    mlcert::ExchangeBounds bounds = {MLS_CERT_MGR_OCSP_WAIT_SECONDS, mlcert::OcspDeadlineMs(),
                                     mlcert::kOcspMaxAnswerBytes};
    mlcert::OcspResponse response =
        mlcert::ExchangeOcsp(host, port, path, request.request.get(), bounds);
    if (!response) {
        UTILS_LOGE("Error querying OCSP responder%s", mlcert::OpensslReason().c_str());
        return E_MLS_CERT_MGR_VALIDATION_FAILURE;
    }
    // Only a successful responder status carries a basic answer to judge.
    int status = OCSP_response_status(response.get());
    UTILS_LOGD("Response status:%d", status);
    if (status != OCSP_RESPONSE_STATUS_SUCCESSFUL) return StatusResult(status);
    UTILS_LOGD("SUCCESS CASE!!!!");
    return JudgeBasic(response.get(), request, periods);
}

}  // namespace

namespace mlcert {

uint32_t CheckRevocation(const LoadedCert* cert, const LoadedCert* issuer, uint32_t* periods,
                         const char* ocsp_url) {
    UTILS_LOGD("Entered Revocation: %s", ocsp_url != nullptr ? ocsp_url : "(null)");
    std::string url;
    if (ocsp_url == nullptr) {
        UTILS_LOGD("OCSP URL is NULL!! use default URL");
        url = "http://" + AcmsHost() + "/OCSP";
    } else {
        url = ocsp_url;
    }
    uint32_t result = Check(cert, issuer, periods, url);
    UTILS_LOGD("isRevokedByOCSP: %d", result);
    return result;
}

}  // namespace mlcert

extern "C" {

// Exported with C linkage; it returns a store the caller owns and frees with X509_STORE_free, or
// null. rootFile is required. A rootDir, when given, adds a lookup of PEM certificates in a hashed
// directory, and a failure there frees the store too.
X509_STORE* OCSP_setup_verify(const char* rootFile, const char* rootDir) {
    UTILS_LOGD("Entered OCSP_setup_verify, File path: %s", rootFile != nullptr ? rootFile : "");
    if (rootFile == nullptr) {
        UTILS_LOGE("Failed to load lookup file!!");
        return nullptr;
    }
    mlcert::Store store = mlcert::TrustStore(rootFile);
    if (!store) {
        UTILS_LOGE("Failed to load lookup file!!%s", mlcert::OpensslReason().c_str());
        UTILS_LOGD("Freed store!!!");
        return nullptr;
    }
    UTILS_LOGD("Added root certificate to lookup table!!");
    if (rootDir != nullptr) {
        X509_LOOKUP* lookup = X509_STORE_add_lookup(store.get(), X509_LOOKUP_hash_dir());
        if (lookup == nullptr || X509_LOOKUP_add_dir(lookup, rootDir, X509_FILETYPE_PEM) != 1) {
            UTILS_LOGE("Error !!!%s", mlcert::OpensslReason().c_str());
            UTILS_LOGD("Freed store!!!");
            return nullptr;
        }
        UTILS_LOGD("Added root certificate path to lookup table!!");
    }
    UTILS_LOGD("Exited OCSP_setup_verify!!!");
    return store.release();
}

// A null path or periods reaches CheckRevocation as null certificates, so a single place logs and
// returns the failure. Otherwise the loaded pair lives for the length of the check.
uint32_t cert_mgr_check_x509_revocation(const char* certPath, const char* issuerPath,
                                        uint32_t* periods, const char* ocspUrl) {
    if (certPath == nullptr || issuerPath == nullptr || periods == nullptr) {
        return mlcert::CheckRevocation(nullptr, nullptr, periods, ocspUrl);  // logged there
    }
    mlcert::CertPair pair = mlcert::LoadPemPair(certPath, issuerPath);
    return mlcert::CheckRevocation(&pair.cert, &pair.issuer, periods, ocspUrl);
}

}  // extern "C"
