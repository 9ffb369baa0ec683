// The client-message thread: reads the client's messages and hands them to their handlers.
#pragma once

#include "handle.h"

namespace vdsrv {

// Thread body; the argument is the VncHandle. When the client's messages end (it left, said
// ByeBye or was dropped) the thread ends the session from the client's side
// (session_end.h).
void* ClientMessageThread(void* handle);

}  // namespace vdsrv
