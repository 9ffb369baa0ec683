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

// Milliseconds a write to the client may go without moving a byte. A phone whose link dropped
// without a close, or whose viewer hung, takes nothing more; without a limit the write, and
// every thread waiting for the send mutex behind it, would wait as long as TCP keeps the
// connection (many minutes). A write that runs out fails and ends the session as when the
// client leaves. Read at each open.
inline constexpr char kSendTimeoutMsProperty[] = "vendor.mls.vnc.send_timeout_ms";
inline constexpr int32_t kSendTimeoutMsDefault = 20000;

// The properties' values; the default when one is unset, malformed or not positive.
int32_t HandshakeTimeoutMs();
int32_t SendTimeoutMs();

}  // namespace vdsrv
