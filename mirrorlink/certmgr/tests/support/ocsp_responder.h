// Our own OCSP responder for tests, for what `openssl ocsp` cannot answer: the MirrorLink
// period extensions (raw ASCII digits), every response status, answers without nonce or with
// another one, a connection reset instead of an answer, answers sent a byte at a time,
// behind a mass of header lines or header lines without end, and answers held back until the test
// lets them go.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "http_server.h"
#include "test_pki.h"

namespace mlcert_test {

struct OcspScript {
    int response_status = 0;  // OCSP_RESPONSE_STATUS_*
    int cert_status = 0;      // V_OCSP_CERTSTATUS_GOOD, _REVOKED, _UNKNOWN
    bool nonce = true;
    bool wrong_nonce = false;      // a nonce of its own instead of the request's
    bool reset = false;            // reset the connection instead of answering
    int drip_ms = 0;               // > 0: the answer one byte at a time, this far apart
    bool endless_headers = false;  // header lines until the client gives up
    size_t header_filler = 0;      // > 0: about this many bytes of header lines, then the answer
    std::string query_hours, rgrace_hours, nrgrace_hours;  // left out when empty
    const Issued* signer = nullptr;
    const Issued* signer_chain = nullptr;  // sent beside the signer when set
};

class OcspResponder {
  public:
    OcspResponder();
    ~OcspResponder();
    std::string Url() const { return "http://" + server_.HostPort() + "/ocsp"; }
    void Script(const OcspScript& script);
    int requests() const { return requests_.load(); }
    // Bytes written to clients so far.
    uint64_t sent() const { return sent_.load(); }
    // While held, a request is taken in but not answered.
    void Hold(bool held);
    // Waits (at most 20 s) until count requests came in.
    bool WaitForRequests(int count);

  private:
    std::string Handle(const HttpRequest& request);
    void Send(int client, const std::string& answer);

    std::mutex lock_;
    std::condition_variable changed_;
    OcspScript script_;  // guarded by lock_
    bool held_ = false;  // guarded by lock_
    std::atomic<int> requests_{0};
    std::atomic<uint64_t> sent_{0};
    HttpServer server_;
};

}  // namespace mlcert_test
