/*
 * EndFromClient reports a client-side end to the application unless a close has begun; DropClient
 * marks the client dropped and shuts its socket down.
 */
#include "session_end.h"

#include "log.h"
#include "oxel_osal_socket.h"

namespace vdsrv {

void EndFromClient(VncHandle* h) {
    if (h->link.closing) return;
    VLOG(kLogError, kTagOperation,
         "Socket receive error from client side....So, closing session\n");
    h->link.bye_called = 1;
    Notify(h, VDSRV_EVENT_SESSION_ENDED, 0, nullptr);
}

void DropClient(VncHandle* h) {
    h->link.client_dropped = 1;
    oxel_osal_socket_shutdown(h->link.client_fd);
}

}  // namespace vdsrv
