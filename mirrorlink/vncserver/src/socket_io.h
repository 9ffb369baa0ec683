// Socket I/O on a session's client: every byte the server sends or receives after the accept
// goes through here (the exported vdsrv_send_data_to_client and
// vdsrv_recieve_data_from_client are defined in socket_io.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "handle.h"
#include "wire.h"

namespace vdsrv {

using Clock = std::chrono::steady_clock;

// Receives count bytes: count, 0 when the client closed, negative on error. With a deadline
// every wait for bytes is bounded by what is left of it, so a client sending a byte now and
// then cannot stretch it; a receive that runs out of time returns -1 with *late set.
int32_t ReceiveAll(VncHandle* h, void* buffer, int32_t count, const Clock::time_point* deadline,
                   bool* late);

// Sends all bytes on the client socket: true when every byte went out. A write that moves
// no byte for the session's send deadline fails, and every failed write drops the client
// (session_end.h).
bool SendAll(VncHandle* h, const void* data, size_t size);
inline bool SendAll(VncHandle* h, const Bytes& b) {
    return SendAll(h, b.data(), b.size());
}

}  // namespace vdsrv
