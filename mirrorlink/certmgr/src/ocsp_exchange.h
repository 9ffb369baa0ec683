// One OCSP request/answer over HTTP through an OpenSSL connect BIO, bounded as a whole.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "openssl_ptr.h"

namespace mlcert {

struct ExchangeBounds {
    int wait_seconds;     // one wait for the peer (connect, each read or write)
    int64_t deadline_ms;  // the whole exchange, from the connect to the last byte of the answer
    size_t max_bytes;     // everything read from the peer, status line and headers included
};

// The answer, or null (no address, no connection, time-out, a broken or too large answer).
// The deadline bounds the host-name lookup too. A peer that
// keeps sending slowly, or sends header lines without end, is cut off at the deadline or the
// byte bound. SIGPIPE is blocked on the calling thread for the exchange, so a peer that
// resets the connection cannot kill the process.
OcspResponse ExchangeOcsp(const std::string& host, const std::string& port, const std::string& path,
                          OCSP_REQUEST* request, const ExchangeBounds& bounds);

}  // namespace mlcert
