// Ending a session from the client's side: the client left or said ByeBye, or the server
// can no longer serve it. The application hears of each the same way (session callback 9).
#pragma once

#include "handle.h"

namespace vdsrv {

// Tells the application the session ended from the client's side (session callback 9),
// unless the application is closing it. The application may close the session inside the
// callback: nothing of the handle is read after it.
void EndFromClient(VncHandle* h);

// The client can no longer be served (a write to it failed or moved nothing in time, or
// its frames could not be made): its socket is shut down, which ends every other wait on it,
// and the client-message thread stops reading and ends the session as when the client leaves.
void DropClient(VncHandle* h);

}  // namespace vdsrv
