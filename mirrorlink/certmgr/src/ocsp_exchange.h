// One OCSP request/answer over HTTP through an OpenSSL connect BIO, each wait bounded.
#pragma once

#include <openssl/ocsp.h>

#include <string>

namespace mlcert {

// The answer, or null (no connection, time-out, a broken answer). SIGPIPE is blocked on the
// calling thread for the exchange, so a peer that resets the connection cannot kill the
// process.
OCSP_RESPONSE* ExchangeOcsp(const std::string& host, const std::string& port,
                            const std::string& path, OCSP_REQUEST* request, int wait_seconds);

}  // namespace mlcert
