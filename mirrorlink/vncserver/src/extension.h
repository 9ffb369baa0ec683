// The MirrorLink extension messages a client sends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handle.h"

namespace vdsrv {

// Handles one complete extension message (the send mutex held); false when the session ends
// (ByeBye).
bool HandleExtension(VncHandle* h, uint8_t type, const uint8_t* payload, size_t kept);

}  // namespace vdsrv
