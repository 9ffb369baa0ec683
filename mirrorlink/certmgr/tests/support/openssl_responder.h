// The real `openssl ocsp` responder on a port of its own, bounded by request count and time.
#pragma once

#include <sys/types.h>

#include <string>

#include <platform/loopback.h>

namespace mlcert_test {

using platform::FreePort;

class OpensslResponder {
  public:
    // Serves index (openssl's CA index format) on port for `requests` requests, signing with
    // signer/key; other (may be empty) is sent along as the signer's chain.
    OpensslResponder(int port, const std::string& index, const std::string& ca,
                     const std::string& signer, const std::string& key, const std::string& other,
                     int requests);
    ~OpensslResponder();
    bool listening() const { return listening_; }

  private:
    pid_t pid_ = -1;
    bool listening_ = false;
};

// One line of openssl's CA index for a certificate: "V" (valid) or "R" (revoked).
std::string IndexLine(char state, long serial, const std::string& subject);

}  // namespace mlcert_test
