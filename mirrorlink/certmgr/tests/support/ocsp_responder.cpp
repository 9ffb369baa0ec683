/*
 * Answers OCSP requests from a script the test sets. Handle counts each request, waits while held,
 * then builds a DER OCSP response from the request's certificate IDs and the script. Send writes
 * the HTTP answer as the script says: whole, dripped, behind filler headers, or with header lines
 * that never end. Both take their own snapshot of the script under the lock, so a change made
 * mid-request shows up only in later snapshots. requests_ and sent_ are atomic so tests can read
 * them without the lock.
 */
#include "ocsp_responder.h"

#include <openssl/ocsp.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace mlcert_test {
namespace {

void AddPeriod(OCSP_BASICRESP* basic, const char* oid, const std::string& digits) {
    if (digits.empty()) return;
    ASN1_OBJECT* object = OBJ_txt2obj(oid, 1);
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    // The digits go in as the raw extension value, not DER-encoded within it.
    ASN1_OCTET_STRING_set(octets, reinterpret_cast<const unsigned char*>(digits.data()),
                          static_cast<int>(digits.size()));
    // The extension is not critical (0). add_ext keeps its own copy, so all three objects are
    // freed here.
    X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, object, 0, octets);
    OCSP_BASICRESP_add_ext(basic, ext, -1);
    X509_EXTENSION_free(ext);
    ASN1_OCTET_STRING_free(octets);
    ASN1_OBJECT_free(object);
}

std::string Der(OCSP_RESPONSE* response) {
    unsigned char* der = nullptr;
    int length = i2d_OCSP_RESPONSE(response, &der);
    // A failed encoding (length 0 or less) gives an empty body.
    std::string out(reinterpret_cast<char*>(der), length > 0 ? length : 0);
    OPENSSL_free(der);
    return out;
}

}  // namespace

OcspResponder::OcspResponder()
    : server_([this](const HttpRequest& r) { return Handle(r); },
              [this](int client, const std::string& answer) { Send(client, answer); }) {}

OcspResponder::~OcspResponder() {
    // Handle waits without a timeout, so the hold must be lifted before server_, destroyed after
    // this body, joins its thread.
    Hold(false);  // the server thread may wait in Handle
}

void OcspResponder::Script(const OcspScript& script) {
    std::lock_guard<std::mutex> hold(lock_);
    script_ = script;
}

void OcspResponder::Hold(bool held) {
    std::lock_guard<std::mutex> hold(lock_);
    held_ = held;
    changed_.notify_all();
}

bool OcspResponder::WaitForRequests(int count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20),
                             [&] { return requests_.load() >= count; });
}

void OcspResponder::Send(int client, const std::string& answer) {
    OcspScript script;
    {
        std::lock_guard<std::mutex> hold(lock_);
        script = script_;
    }
    auto put = [&](const char* data, size_t size) {
        ssize_t n = send(client, data, size, MSG_NOSIGNAL);
        // sent_ counts every byte that went out, including partial writes; put returns true only
        // when all of size was sent.
        if (n > 0) sent_ += static_cast<uint64_t>(n);
        return n == static_cast<ssize_t>(size);
    };
    // Each filler line is 10 + 100 + 2 = 112 bytes.
    const std::string line = "X-Filler: " + std::string(100, 'a') + "\r\n";
    if (script.endless_headers) {
        if (!put("HTTP/1.0 200 OK\r\n", 17)) return;
        // Runs until a send fails, that is, until the client stops reading or closes.
        while (put(line.data(), line.size())) {
        }
    } else if (script.header_filler > 0) {
        // The status line goes first so the filler lands among the headers.
        size_t status_end = answer.find("\r\n") + 2;
        if (!put(answer.data(), status_end)) return;
        // Whole lines are sent until at least header_filler bytes are out: 1000 gives 9 lines, or
        // 1008 bytes.
        for (size_t sent = 0; sent < script.header_filler; sent += line.size()) {
            if (!put(line.data(), line.size())) return;
        }
        put(answer.data() + status_end, answer.size() - status_end);
    } else if (script.drip_ms > 0) {
        // A byte that fails to send ends the drip.
        for (size_t i = 0; i < answer.size() && put(&answer[i], 1); ++i) {
            usleep(static_cast<useconds_t>(script.drip_ms) * 1000);
        }
    } else {
        put(answer.data(), answer.size());
    }
}

std::string OcspResponder::Handle(const HttpRequest& http) {
    OcspScript script;
    {
        std::unique_lock<std::mutex> hold(lock_);
        requests_++;
        changed_.notify_all();
        // Unlike the ACMS checks, this wait has no timeout.
        changed_.wait(hold, [this] { return !held_; });
        script = script_;
    }
    if (script.reset) return std::string();
    OCSP_RESPONSE* response = nullptr;
    if (script.response_status != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        // An error status carries no basic response.
        response = OCSP_response_create(script.response_status, nullptr);
    } else {
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(http.body.data());
        // A body that is not a DER request leaves request null, which gives a successful response
        // with no statuses.
        OCSP_REQUEST* request =
            d2i_OCSP_REQUEST(nullptr, &bytes, static_cast<long>(http.body.size()));
        OCSP_BASICRESP* basic = OCSP_BASICRESP_new();
        ASN1_TIME* now = X509_gmtime_adj(nullptr, 0);
        // The revocation time is one hour before now; thisUpdate is now, and no nextUpdate is set.
        ASN1_TIME* revoked = X509_gmtime_adj(nullptr, -3600);
        for (int i = 0; request != nullptr && i < OCSP_request_onereq_count(request); ++i) {
            OCSP_CERTID* id = OCSP_onereq_get0_id(OCSP_request_onereq_get0(request, i));
            OCSP_basic_add1_status(
                basic, id, script.cert_status, OCSP_REVOKED_STATUS_UNSPECIFIED,
                script.cert_status == V_OCSP_CERTSTATUS_REVOKED ? revoked : nullptr, now, nullptr);
        }
        // wrong_nonce wins over nonce, and the request's nonce is copied only from a parsed
        // request.
        if (script.wrong_nonce) {
            unsigned char other[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
            OCSP_basic_add1_nonce(basic, other, sizeof(other));
        } else if (script.nonce && request != nullptr) {
            OCSP_copy_nonce(basic, request);
        }
        AddPeriod(basic, "1.3.6.1.4.1.41577.1.1", script.query_hours);
        AddPeriod(basic, "1.3.6.1.4.1.41577.1.2", script.rgrace_hours);
        AddPeriod(basic, "1.3.6.1.4.1.41577.1.3", script.nrgrace_hours);
        STACK_OF(X509)* others = sk_X509_new_null();
        if (script.signer_chain != nullptr) sk_X509_push(others, script.signer_chain->cert());
        // Without a signer, the basic response goes out unsigned; signer_chain rides along as an
        // extra certificate.
        if (script.signer != nullptr) {
            OCSP_basic_sign(basic, script.signer->cert(), script.signer->key(), EVP_sha256(),
                            others, 0);
        }
        response = OCSP_response_create(OCSP_RESPONSE_STATUS_SUCCESSFUL, basic);
        // This frees only the stack; the certificates belong to the Issued objects.
        sk_X509_free(others);
        ASN1_TIME_free(now);
        ASN1_TIME_free(revoked);
        OCSP_BASICRESP_free(basic);
        OCSP_REQUEST_free(request);
    }
    std::string body = Der(response);
    OCSP_RESPONSE_free(response);
    // The HTTP status is always 200; the OCSP status travels inside the body.
    return HttpServer::Answer(200, body, "application/ocsp-response");
}

}  // namespace mlcert_test
