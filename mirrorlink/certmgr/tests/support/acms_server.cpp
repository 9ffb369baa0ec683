/*
 * Plays the ACMS side of certificate-manager tests over an HttpServer whose handler is Handle. A
 * target of exactly "/" counts as a connectivity check, and every other target is recorded as a
 * certificate request. Each request is answered from the per-application chains, or else from the
 * scripted status and body. One mutex guards all scripted and recorded state, and one condition
 * variable wakes both the held checks and the test-side waits.
 */
#include "acms_server.h"

namespace mlcert_test {

AcmsServer::AcmsServer() : server_([this](const HttpRequest& r) { return Handle(r); }) {}

AcmsServer::~AcmsServer() {
    // server_ is declared last, so it is destroyed, joining its thread, only after this body runs;
    // letting held checks go first keeps that join from waiting out the 20 s. This also clears the
    // refused flag.
    HoldChecks(false);  // the server thread may wait in Handle
}

void AcmsServer::HoldChecks(bool held, bool refused) {
    std::lock_guard<std::mutex> hold(lock_);
    checks_held_ = held;
    checks_refused_ = refused;
    changed_.notify_all();
}

size_t AcmsServer::checks() const {
    std::lock_guard<std::mutex> hold(lock_);
    return checks_;
}

bool AcmsServer::WaitForChecks(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20), [&] { return checks_ >= count; });
}

std::string AcmsServer::Check() {
    std::unique_lock<std::mutex> hold(lock_);
    ++checks_;
    changed_.notify_all();
    // The wait gives up after 20 s, so a check that is not held is answered at once and a
    // forgotten hold ends by itself.
    changed_.wait_for(hold, std::chrono::seconds(20), [this] { return !checks_held_; });
    // An empty answer makes HttpServer reset the connection.
    return checks_refused_ ? std::string() : HttpServer::Answer(200, "ACMS");
}

void AcmsServer::AnswerCertificates(int status, const std::string& body) {
    std::lock_guard<std::mutex> hold(lock_);
    status_ = status;
    body_ = body;
}

void AcmsServer::AnswerApplication(const std::string& app_identifier, const std::string& chain) {
    std::lock_guard<std::mutex> hold(lock_);
    chains_[app_identifier] = chain;
}

std::vector<std::string> AcmsServer::CertificateRequests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return certificate_requests_;
}

std::string AcmsServer::Handle(const HttpRequest& request) {
    if (request.target == "/") return Check();
    std::lock_guard<std::mutex> hold(lock_);
    certificate_requests_.push_back(request.target);
    changed_.notify_all();
    // The identifier is everything after "&appID=" (7 characters): "/cert?x=1&appID=com.a" looks
    // up "com.a". An unknown identifier falls through to the scripted answer, which starts as 404
    // with an empty body.
    size_t at = request.target.find("&appID=");
    if (at != std::string::npos) {
        auto chain = chains_.find(request.target.substr(at + 7));
        if (chain != chains_.end()) return HttpServer::Answer(200, chain->second);
    }
    return HttpServer::Answer(status_, body_);
}

bool AcmsServer::WaitForCertificateRequests(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20),
                             [&] { return certificate_requests_.size() >= count; });
}

}  // namespace mlcert_test
