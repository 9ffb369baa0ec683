#include "ocsp_responder.h"

#include <openssl/ocsp.h>
#include <openssl/x509v3.h>

namespace mlcert_test {
namespace {

void AddPeriod(OCSP_BASICRESP* basic, const char* oid, const std::string& digits) {
    if (digits.empty()) return;
    ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char*>(digits.data()),
                          static_cast<int>(digits.size()));
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, object, 0, octets);
    OCSP_BASICRESP_add_ext(basic, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(octets);
    ASN1_OBJECT_free(object);
}

std::string Der(OCSP_RESPONSE* response) {
    unsigned char* der = nullptr;
    int length = i2d_OCSP_RESPONSE(response, &der);
    std::string out(reinterpret_cast<char*>(der), length > 0 ? length : 0);
    OPENSSL_free(der);
    return out;
}

}  // namespace

OcspResponder::OcspResponder() : server_([this](const HttpRequest& r) { return Handle(r); }) {}

void OcspResponder::Script(const OcspScript& script) {
    std::lock_guard<std::mutex> hold(lock_);
    script_ = script;
}

std::string OcspResponder::Handle(const HttpRequest& http) {
    requests_++;
    OcspScript script;
    {
        std::lock_guard<std::mutex> hold(lock_);
        script = script_;
    }
    if (script.reset) return std::string();
    OCSP_RESPONSE* response = nullptr;
    if (script.response_status != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        response = OCSP_response_create(script.response_status, nullptr);
    } else {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(http.body.data());
        OCSP_REQUEST* request =
            d2i_OCSP_REQUEST(nullptr, &bytes, static_cast<long>(http.body.size()));
        OCSP_BASICRESP* basic = OCSP_BASICRESP_new();
        ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
        ASN1_TIME* revoked = X509_gmtime_adj(nullptr, -3600);
        for (int i = 0; request != nullptr && i < OCSP_request_onereq_count(request); ++i) {
            OCSP_CERTID* id = OCSP_onereq_get0_id(OCSP_request_onereq_get0(request, i));
            OCSP_basic_add1_status(
                basic, id, script.cert_status, OCSP_REVOKED_STATUS_UNSPECIFIED,
                script.cert_status == V_OCSP_CERTSTATUS_REVOKED ? revoked : nullptr, now, nullptr);
        }
        if (script.nonce && request != nullptr) OCSP_copy_nonce(basic, request);
        AddPeriod(basic, "1.3.6.1.4.1.41577.1.1", script.query_hours);
        AddPeriod(basic, "1.3.6.1.4.1.41577.1.2", script.rgrace_hours);
        AddPeriod(basic, "1.3.6.1.4.1.41577.1.3", script.nrgrace_hours);
        STACK_OF(X509)* others = sk_X509_new_null();
        if (script.signer_chain != nullptr) sk_X509_push(others, script.signer_chain->cert());
        if (script.signer != nullptr) {
            OCSP_basic_sign(basic, script.signer->cert(), script.signer->key(), EVP_sha256(),
                            others, 0);
        }
        response = OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic);
        sk_X509_free(others);
        ASN1_TIME_free(now);
        ASN1_TIME_free(revoked);
        OCSP_BASICRESP_free(basic);
        OCSP_REQUEST_free(request);
    }
    std::string body = Der(response);
    OCSP_RESPONSE_free(response);
    return HttpServer::Answer(200, body, "application/ocsp-response");
}

}  // namespace mlcert_test
