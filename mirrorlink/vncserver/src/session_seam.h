// Runs a session on a client socket that is already connected: the handshakes, then the
// session threads. vdsrv_open_session calls it after accept; tests and fuzz targets call it
// with one end of a socket pair. The handle's events and mutex must exist (CreateSync).
#pragma once

#include "vdsrv/vdsrv.h"

namespace vdsrv {

// Resets the session fields and creates the events and the send mutex (VDSRV_ codes).
uint32_t PrepareSession(VncHandle* h, VncSessionCallback callback);
// RunSessionOnSocket's result when the client did not finish its handshakes before the
// deadline (settings.h): its socket is closed and the handle may serve another client. The
// exported functions never return it.
constexpr uint32_t kClientMissedHandshakeDeadline = 0x10FF;

uint32_t RunSessionOnSocket(VncHandle* h, int32_t client_fd, const VncDisplayConfig* config);

}  // namespace vdsrv
