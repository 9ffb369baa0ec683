// A stand-in ACMS server for tests: answers a plain GET of "/" (the connectivity check, or
// holds it back and refuses it), records every query, and answers certificate requests as scripted
// (by default 200 with the chain it was given).
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "http_server.h"

namespace mlcert_test {

class AcmsServer {
  public:
    AcmsServer();
    ~AcmsServer();
    std::string HostPort() const { return server_.HostPort(); }
    // What certificate requests get from now on.
    void AnswerCertificates(int status, const std::string& body);
    // A 200 with chain for requests whose appID is app_identifier (before the answer above).
    void AnswerApplication(const std::string& app_identifier, const std::string& chain);
    // Certificate requests seen so far (their targets).
    std::vector<std::string> CertificateRequests() const;
    std::vector<std::string> Targets() const { return server_.Targets(); }
    // Waits (at most 20 s) until count certificate requests were answered.
    bool WaitForCertificateRequests(size_t count);
    // While held, a connectivity check is taken in but not answered (at most 20 s); once let
    // go, it is refused (the connection reset) when `refused`, else answered.
    void HoldChecks(bool held, bool refused = false);
    // Connectivity checks that came in so far.
    size_t checks() const;
    // Waits (at most 20 s) until count connectivity checks came in.
    bool WaitForChecks(size_t count);

  private:
    std::string Handle(const HttpRequest& request);
    std::string Check();

    mutable std::mutex lock_;
    std::condition_variable changed_;
    int status_ = 404;
    std::string body_;
    std::map<std::string, std::string> chains_;
    std::vector<std::string> certificate_requests_;
    bool checks_held_ = false;
    bool checks_refused_ = false;
    size_t checks_ = 0;
    HttpServer server_;
};

}  // namespace mlcert_test
