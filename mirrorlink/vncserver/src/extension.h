// The MirrorLink extension messages a client sends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "handle.h"

namespace vdsrv {

// Handles one complete extension message with the send mutex held (guarded is what it
// guards); false when the session ends (ByeBye).
bool HandleExtension(VncHandle* h, SendGuarded& guarded, uint8_t type, const uint8_t* payload,
                     size_t kept);

}  // namespace vdsrv
