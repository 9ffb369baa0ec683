// The properties libvdsrv reads, with their defaults.
#pragma once

#include <cstdint>

namespace vdsrv {

// Milliseconds an accepted client has for all of its handshakes (ProtocolVersion, Security,
// ClientInit), counted from the accept: one deadline for the whole exchange, so a client
// sending a byte now and then cannot stretch it. A client that misses it is closed and the
// server accepts the next one. Read at each open.
inline constexpr char kHandshakeTimeoutMsProperty[] = "vendor.mls.vnc.handshake_timeout_ms";
inline constexpr int32_t kHandshakeTimeoutMsDefault = 10000;

// The property's value; the default when it is unset, malformed or not positive.
int32_t HandshakeTimeoutMs();

}  // namespace vdsrv
