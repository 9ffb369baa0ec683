#include "acms_server.h"

namespace mlcert_test {

AcmsServer::AcmsServer() : server_([this](const HttpRequest& r) { return Handle(r); }) {}

void AcmsServer::AnswerCertificates(int status, const std::string& body) {
    std::lock_guard<std::mutex> hold(lock_);
    status_ = status;
    body_ = body;
}

std::vector<std::string> AcmsServer::CertificateRequests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return certificate_requests_;
}

std::string AcmsServer::Handle(const HttpRequest& request) {
    if (request.target == "/") return HttpServer::Answer(200, "ACMS");
    std::lock_guard<std::mutex> hold(lock_);
    certificate_requests_.push_back(request.target);
    changed_.notify_all();
    return HttpServer::Answer(status_, body_);
}

bool AcmsServer::WaitForCertificateRequests(size_t count) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(20),
                             [&] { return certificate_requests_.size() >= count; });
}

}  // namespace mlcert_test
