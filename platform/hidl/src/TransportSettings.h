// The properties the transport reads, with their defaults.
#pragma once

namespace android {
namespace hardware {
namespace details {

// Milliseconds a peer has to send a whole message once its first byte has arrived; a
// connection that takes longer is dropped (a stalled or dripping peer cannot hold a pool
// thread). Read once, when the process' transport starts.
inline constexpr char kMessageTimeoutMsProperty[] = "hidl.transport.message_timeout_ms";
inline constexpr int kMessageTimeoutMsDefault = 5000;

}  // namespace details
}  // namespace hardware
}  // namespace android
