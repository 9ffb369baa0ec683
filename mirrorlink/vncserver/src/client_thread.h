// The client-message thread: reads the client's messages and hands them to their handlers.
#pragma once

#include "handle.h"

namespace vdsrv {

// Thread body; the argument is the VncHandle.
void* ClientMessageThread(void* handle);
// Ends the session from the client side: session callback 9 unless the application closes.
void EndFromClient(VncHandle* h);

}  // namespace vdsrv
