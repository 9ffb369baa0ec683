// Our own OCSP responder for tests, for what `openssl ocsp` cannot answer: the MirrorLink
// period extensions (raw ASCII digits), every response status, answers without nonce, and a
// connection reset instead of an answer.
#pragma once

#include <atomic>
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
    bool reset = false;  // reset the connection instead of answering
    std::string query_hours, rgrace_hours, nrgrace_hours;  // left out when empty
    const Issued* signer = nullptr;
    const Issued* signer_chain = nullptr;  // sent beside the signer when set
};

class OcspResponder {
  public:
    OcspResponder();
    std::string Url() const { return "http://" + server_.HostPort() + "/ocsp"; }
    void Script(const OcspScript& script);
    int requests() const { return requests_.load(); }

  private:
    std::string Handle(const HttpRequest& request);

    std::mutex lock_;
    OcspScript script_;
    std::atomic<int> requests_{0};
    HttpServer server_;
};

}  // namespace mlcert_test
