// A host-name lookup bounded in time. getaddrinfo cannot be interrupted and may wait for a
// resolver far longer than an exchange may take; the lookup runs on a thread of its own, and a
// caller that stops waiting leaves it to end (and free what it found) alone.
#pragma once

#include <stdint.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace mlcert {

struct HostAddress {
    sockaddr_storage address;
    socklen_t length;
};

enum class LookupResult { kFound, kNotFound, kTimedOut };

// The TCP addresses of host and port (a number or a service name), in the resolver's order, in
// *found; waits at most wait_ms for them.
LookupResult LookUpHost(const std::string& host, const std::string& port, int wait_ms,
                        std::vector<HostAddress>* found);

}  // namespace mlcert
