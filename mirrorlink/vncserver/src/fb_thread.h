// The framebuffer thread, which answers one request at a time with an update, and the
// request-queue thread, which hands it the newest request.
#pragma once

#include "handle.h"

namespace vdsrv {

// Thread bodies; the argument is the VncHandle.
void* RequestQueueThread(void* handle);
void* FramebufferThread(void* handle);
// Drops the requests waiting in the queue without waiting for any (the send mutex held).
void FlushRequests(VncHandle* h);
// Stops and joins the framebuffer thread when it runs, and forgets its handle.
void StopFramebufferThread(VncHandle* h);

}  // namespace vdsrv
