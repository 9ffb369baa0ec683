// The world one certificate-manager test runs in: a private root with both attribute files
// and the certificate folders, the fake wall clock started at the real time, a root and an
// intermediate CA, the stand-in ACMS server (named by the ACMS host property) and our OCSP
// responder; a recording host callback.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <platform/temp_root.h>

#include "acms_server.h"
#include "mlcert/mls_cert_mgr.h"
#include "ocsp_responder.h"
#include "openssl_responder.h"
#include "test_pki.h"

namespace mlcert_test {

struct Event {
    uint32_t code;
    uint32_t app_id;
    uint32_t status;
    std::string path;
    bool operator==(const Event& o) const {
        return code == o.code && app_id == o.app_id && status == o.status;
    }
};

class Events {
  public:
    static void Record(uint32_t event, void* data, void* user);
    std::vector<Event> Take();
    // Waits (at most 20 s) until at least count events were recorded.
    bool WaitFor(size_t count);

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

class CertmgrEnv {
  public:
    CertmgrEnv();
    ~CertmgrEnv();

    long now() const { return now_; }
    // An application certificate under the intermediate, with its OCSP address at our
    // responder (or ocsp_url when given).
    std::shared_ptr<Issued> AppCert(const std::string& app_identifier, const std::string& entity,
                                    CertToIssue wanted = CertToIssue());
    // The chain text the ACMS server hands out: intermediate, then the application's cert.
    std::string ChainText(const Issued& leaf) const;
    // Stores leaf's chain as the application's downloaded chain file.
    std::string StoreChain(uint32_t app_id, const Issued& leaf) const;
    // The responder answers good, signed by the intermediate, with the given periods.
    void AnswerGood(const std::string& query = "", const std::string& rgrace = "",
                    const std::string& nrgrace = "");
    void Answer(OcspScript script);
    // The first MirrorLink connection mark in the store.
    void MarkFirstConnection();
    // An application certificate whose OCSP address is an `openssl ocsp` responder of its own,
    // answering for it as `state` ('V' good, 'R' revoked), signed by the intermediate; the
    // responder serves `requests` requests.
    std::shared_ptr<Issued> AppCertAskingOpenssl(const std::string& app_identifier, char state,
                                                 int requests,
                                                 std::unique_ptr<OpensslResponder>* responder);

    platform::TempRoot root;
    TestPki pki;
    std::shared_ptr<Issued> root_ca;
    std::shared_ptr<Issued> intermediate;
    std::string root_file;
    AcmsServer acms;
    OcspResponder ocsp;
    Events events;
    CertmgrHandle* handle = nullptr;

  private:
    long now_;
};

// The OCSP and revocation status of the application's stored revocation entry, as the store
// writes them ("REVOKED NONE"), or "none" when there is no entry.
std::string RevocationState(CertAttributeStore* store, uint32_t app_id);

// Time stepping that the manager sees (the platform's fake clock).
void StepSeconds(long seconds);

}  // namespace mlcert_test
