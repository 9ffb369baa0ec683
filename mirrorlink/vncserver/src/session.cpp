// Opening, starting and closing a session: listen and accept, the handshakes, the session
// threads' start; and the context store.
#include <errno.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

#include "client_thread.h"
#include "fb_thread.h"
#include "handle.h"
#include "handshake.h"
#include "log.h"
#include "msg_wrapper/msg_queue.h"
#include "oxel_osal_mem.h"
#include "oxel_osal_socket.h"
#include "oxel_osal_thread.h"
#include "session_seam.h"
#include "settings.h"
#include "socket_io.h"

using namespace vdsrv;

namespace {

// One client at a time: a handle serves one session.
constexpr int32_t kListenBacklog = 1;
constexpr useconds_t kHandlerCallerPoll = 1000;

void CloseSocket(int32_t* fd, uint8_t reset) {
    if (*fd < 0) return;
    if (reset && oxel_osal_socket_reset(*fd) != 0)
        VLOG(kLogError, kTagSession, "Error in resetting the socket\n");
    if (oxel_osal_socket_shutdown(*fd) != 0)
        VLOG(kLogDetail, kTagSession, "Shutting down the server socket failed:%d\n", errno);
    if (oxel_osal_socket_close(*fd) != 0)
        VLOG(kLogError, kTagSession, "oxel_osal_socket_close failed. Errno: %#X\n", errno);
    *fd = -1;
}

// The client's side of the handshakes, all bounded by one deadline from the accept.
struct HandshakeReceiver {
    VncHandle* h;
    int32_t timeout_ms;
    Clock::time_point deadline;
    bool late;

    HandshakeReceiver(VncHandle* handle, int32_t ms)
        : h(handle),
          timeout_ms(ms),
          deadline(Clock::now() + std::chrono::milliseconds(ms)),
          late(false) {}
    // True when all count bytes came in time.
    bool Receive(void* buffer, int32_t count) {
        return ReceiveAll(h, buffer, count, &deadline, &late) == count;
    }
};

uint32_t VersionHandshake(VncHandle* h, HandshakeReceiver* client) {
    h->config.major_version = 3;
    h->config.minor_version = 8;
    if (!SendAll(h, ProtocolVersion())) {
        VLOG(kLogError, kTagHandshake, "Protocol version not sent %d\n", 0);
        return VDSRV_VERSION_HANDSHAKE_FAILED;
    }
    uint8_t version[kVersionSize];
    if (!client->Receive(version, kVersionSize)) {
        VLOG(kLogError, kTagHandshake,
             "Socket Receive failed. Error in readingprotocol version from the server\n");
        return VDSRV_VERSION_HANDSHAKE_FAILED;
    }
    if (ClientVersionAccepted(version)) return VDSRV_OK;
    VLOG(kLogError, kTagHandshake, "Invalid Version from client\n");
    if (!SendAll(h, InvalidVersionFailure()))
        VLOG(kLogError, kTagHandshake, "Not able to send Invalid version to client %d\n", 0);
    return VDSRV_VERSION_HANDSHAKE_FAILED;
}

uint32_t SecurityHandshake(VncHandle* h, HandshakeReceiver* client) {
    if (!SendAll(h, SecurityTypes())) {
        VLOG(kLogError, kTagHandshake, "Securitylist not sent %d\n", 0);
        return VDSRV_SOCKET_IO_FAILED;
    }
    uint8_t choice = 0;
    if (!client->Receive(&choice, 1)) {
        VLOG(kLogError, kTagHandshake, "Socket Receive failed. \n");
        return VDSRV_SOCKET_IO_FAILED;
    }
    if (choice != kSecurityNone) {
        VLOG(kLogError, kTagHandshake,
             "Client's selected security type is not supported by server\n");
        return VDSRV_SECURITY_HANDSHAKE_FAILED;
    }
    return VDSRV_OK;
}

uint32_t InitHandshake(VncHandle* h, HandshakeReceiver* client, const VncDisplayConfig* config) {
    uint8_t shared = 0;
    if (!client->Receive(&shared, 1)) {
        VLOG(kLogError, kTagInit, "Socket Receive failed. \n");
        return VDSRV_SOCKET_IO_FAILED;
    }
    h->config.shared = shared == 1;
    h->config.display_config = VncDisplayConfig{};
    if (config) {
        h->config.display_config = *config;
    } else {
        VLOG(kLogInfo, kTagInit, "Unable to get the file configuration display settings...\n");
        VLOG(kLogInfo, kTagInit, "Going with primary display configuration...\n");
        Notify(h, VDSRV_EVENT_DISPLAY_CONFIG, sizeof(VncDisplayConfig), &h->config.display_config);
    }
    if (SettleDisplayConfig(&h->config.display_config, config != nullptr)) {
        VLOG(kLogError, kTagInit, "Attributes is in Portrait Mode!!!!\n");
        VLOG(kLogError, kTagInit, "Converting to landscape and continuing...\n");
    }
    VncDisplayConfig& cfg = h->config.display_config;
    // The application may have filled an unusable code through callback 133: refuse it
    // before anything is announced, as open refuses a caller's one.
    if (!PixelFormatSupported(cfg.pixel_format) || cfg.width > 0xFFFF || cfg.height > 0xFFFF) {
        VLOG(kLogError, kTagInit, "Got some unknown pixel format\n");
        return VDSRV_UNSUPPORTED_PIXEL_FORMAT;
    }
    h->config.incremental_server = cfg.incremental;
    h->config.encoding_type = cfg.incremental ? kEncodingRle : kEncodingRaw;
    SendGuarded& guarded = h->locked.Unshared();  // no session thread runs yet
    guarded.client_rle = 0;
    if (!h->fb.frames.Allocate(cfg.width, cfg.height)) {
        VLOG(kLogError, kTagInit, "Unable to allocate memory for storing Current frame\n");
        return VDSRV_NO_MEMORY;
    }
    h->config.fb_width = static_cast<uint16_t>(cfg.width);
    h->config.fb_height = static_cast<uint16_t>(cfg.height);
    h->fb.announced_width = h->config.fb_width;
    h->fb.announced_height = h->config.fb_height;
    guarded.send_width = h->config.fb_width;
    guarded.send_height = h->config.fb_height;
    h->config.server_format = ServerPixelFormat(cfg.pixel_format);
    h->config.name_length = static_cast<uint32_t>(strlen(kDesktopName));
    guarded.client_format = h->config.server_format;
    h->fb.platform_bpp = h->config.server_format.bits_per_pixel;
    h->fb.platform_big_endian = 1;
    if (!SendAll(h, ServerInit(h->config.fb_width, h->config.fb_height, h->config.server_format))) {
        VLOG(kLogError, kTagInit, "Socket send failed. \n");
        return VDSRV_SOCKET_IO_FAILED;
    }
    return VDSRV_OK;
}

// A client that has not finished its handshakes in time is closed; the handle is left as
// it was before the accept, for the next client.
uint32_t DropLateClient(VncHandle* h, int32_t timeout_ms) {
    VLOG(kLogWarning, kTagSession, "Client missed the handshake deadline of %d ms: closed\n",
         timeout_ms);
    CloseSocket(&h->link.client_fd, 0);
    return kClientMissedHandshakeDeadline;
}

// A thread that called mls_extension_msg_handler holding the send mutex may be in the
// session-ended callback, its hold let go for it; it takes the mutex back when the callback
// returns. The mutex and the handle go only once it has done so and let go again.
void WaitForHandlerCallers(VncHandle* h) {
    if (!h->link.send_mutex) return;
    for (;;) {
        {
            SendLock lock(h);
            if (lock->handler_callers_released == 0) return;
        }
        // The callback is the application's: look again shortly rather than spin.
        usleep(kHandlerCallerPoll);
    }
}

// Sockets closed, threads stopped and joined (never the calling thread), and, when
// release is set, everything else freed with the handle.
uint32_t CloseSession(VncHandle* h, uint8_t reset, bool release) {
    h->link.closing = 1;
    // The client socket is shut down first, which ends receives and sends on the session's
    // threads: a thread blocked in a write to a client that reads nothing holds the send
    // mutex, which close takes next. It is closed once they have been joined, so its number
    // is not reused under them.
    if (h->link.client_fd >= 0) {
        if (reset) oxel_osal_socket_reset(h->link.client_fd);
        oxel_osal_socket_shutdown(h->link.client_fd);
    }
    WithSendGuarded(h, [](SendGuarded& guarded) {
        guarded.first_request_seen = 0;
        guarded.desktop_size_needed = 0;
    });
    if (h->link.listen_fd >= 0) {
        CloseSocket(&h->link.listen_fd, reset);
        Notify(h, VDSRV_EVENT_LISTENER_CLOSED, 0, nullptr);
    }
    const bool on_client_thread =
        h->link.client_thread != 0 && h->link.client_thread_self.load() == uint64_t(pthread_self());
    if (!on_client_thread && h->link.client_thread) {
        VLOG(kLogDetail, kTagSession, "Waiting for the thread to get exited\n");
        oxel_osal_thread_cancel(h->link.client_thread);
        oxel_osal_thread_join(h->link.client_thread, nullptr);
        h->link.client_thread = 0;
    }
    // The framebuffer thread's flush and the request-queue thread both read the request queue
    // and may wait on it empty: closing it now releases them, so neither join waits for good.
    // The id stays set until both are joined; a closed queue refuses it.
    if (h->link.queue_id) msg_queue_close(h->link.queue_id);
    StopFramebufferThread(h);
    if (h->fb.frames.allocated()) {
        h->fb.frames.Release();
        h->link.session_stopped = 1;
    }
    if (h->link.request_thread) {
        h->link.request_stop = 1;
        if (h->link.queue_id) msg_queue_close(h->link.queue_id);
        h->link.queue_id = 0;
        oxel_osal_thread_cancel(h->link.request_thread);
        oxel_osal_thread_join(h->link.request_thread, nullptr);
        h->link.request_thread = 0;
    }
    if (h->link.queue_id) {
        msg_queue_close(h->link.queue_id);
        h->link.queue_id = 0;
    }
    if (h->link.client_fd >= 0) CloseSocket(&h->link.client_fd, 0);
    if (!release) return VDSRV_OK;

    uint32_t result = VDSRV_OK;
    if (on_client_thread) {
        // Close runs inside the session-ended callback: the client-message thread ends by
        // itself once the callback returns and reads nothing more from the handle.
        oxel_osal_thread_detach(h->link.client_thread);
        h->link.client_thread = 0;
    }
    WaitForHandlerCallers(h);
    if (h->link.send_mutex && oxel_osal_mutex_destroy(h->link.send_mutex) != 0) {
        VLOG(kLogError, kTagSession, "oxel_osal_mutex_destroy failed. Errno: %#X\n", errno);
        result = VDSRV_MUTEX_DESTROY_FAILED;
    }
    for (oxel_osal_event* e :
         {h->link.start_event, h->link.request_event, h->link.request_done_event}) {
        if (e) oxel_osal_event_destroy(e);
    }
    VLOG(kLogDetail, kTagSession, "freeing handle\n");
    delete h;
    return result;
}

}  // namespace

namespace vdsrv {

uint32_t PrepareSession(VncHandle* h, VncSessionCallback callback) {
    h->link.client_thread = h->link.fb_thread = h->link.request_thread = 0;
    h->app.callback = callback;
    SendGuarded& guarded = h->locked.Unshared();  // no session thread runs yet
    guarded.first_request_seen = 0;
    h->link.listen_fd = -1;
    h->link.client_fd = -1;
    guarded.desktop_size_needed = 0;
    guarded.previous_width = guarded.previous_height = 0;
    h->link.closing = 0;
    h->link.bye_called = 0;
    guarded.first_device_status_request = 1;
    if (oxel_osal_event_create(&h->link.start_event) != 0) {
        VLOG(kLogError, kTagSession, "Client Request Wait Event creation Failed\n");
        return VDSRV_SYNC_CREATE_FAILED;
    }
    if (oxel_osal_event_create(&h->link.request_event) != 0) {
        VLOG(kLogError, kTagSession, "VNC Request Event creation Failed\n");
        return VDSRV_SYNC_CREATE_FAILED;
    }
    if (oxel_osal_event_create(&h->link.request_done_event) != 0) {
        VLOG(kLogError, kTagSession, "VNC Request Wait Event creation Failed\n");
        return VDSRV_SYNC_CREATE_FAILED;
    }
    if (oxel_osal_mutex_create(&h->link.send_mutex) != 0) {
        VLOG(kLogError, kTagSession, "oxel_osal_mutex_create failed. Errno: %#X\n", errno);
        return VDSRV_SYNC_CREATE_FAILED;
    }
    return VDSRV_OK;
}

uint32_t RunSessionOnSocket(VncHandle* h, int32_t client_fd, const VncDisplayConfig* config) {
    // The deadline runs from the accept: an application slow to take the connected callback
    // does not lengthen it.
    HandshakeReceiver client(h, HandshakeTimeoutMs());
    h->config.send_timeout_ms = SendTimeoutMs();
    h->link.client_dropped = 0;
    h->link.client_fd = client_fd;
    VLOG(kLogInfo, kTagSession, "Connection Accepted: [%d]\n", client_fd);
    Notify(h, VDSRV_EVENT_CLIENT_CONNECTED, 0, nullptr);

    uint32_t rc = VersionHandshake(h, &client);
    if (client.late) return DropLateClient(h, client.timeout_ms);
    if (rc != VDSRV_OK) {
        CloseSession(h, 0, false);
        return VDSRV_VERSION_HANDSHAKE_FAILED;
    }
    rc = SecurityHandshake(h, &client);
    if (client.late) return DropLateClient(h, client.timeout_ms);
    if (rc == VDSRV_SECURITY_HANDSHAKE_FAILED) {
        if (!SendAll(h, SecurityTypeFailure())) {
            VLOG(kLogError, kTagHandshake, "Error in socket operation\n");
            return VDSRV_SOCKET_IO_FAILED;
        }
        VLOG(kLogError, kTagHandshake, "vdsrv_rfb_securitty_handshake failed ret val = %#x\n", rc);
    }
    if (rc != VDSRV_OK) {
        CloseSession(h, 0, false);
        return VDSRV_SECURITY_HANDSHAKE_FAILED;
    }
    if (!SendAll(h, SecurityResultOk())) return VDSRV_SOCKET_IO_FAILED;
    rc = InitHandshake(h, &client, config);
    if (client.late) return DropLateClient(h, client.timeout_ms);
    if (rc != VDSRV_OK) {
        VLOG(kLogError, kTagInit, "vdsrv_rfb_server_client_init failed ret val = %#x\n", rc);
        if (rc == VDSRV_UNSUPPORTED_PIXEL_FORMAT || rc == VDSRV_NO_MEMORY) return rc;
        return VDSRV_INIT_HANDSHAKE_FAILED;
    }

    h->link.session_stopped = 0;
    if (msg_queue_init(&h->link.queue_id) != 0) {
        VLOG(kLogError, kTagSession, "Req FB Message queue create failed. Error=%#x.\n", 0);
        return VDSRV_QUEUE_FAILED;
    }
    FlushRequests(h);
    h->link.request_stop = 0;
    // The table is filled before the client-message thread exists, which reads it.
    mls_init_server_key_symbol_values(h);
    if (oxel_osal_thread_create(&h->link.request_thread, RequestQueueThread, h, 0) != 0) {
        h->link.request_thread = 0;
        VLOG(kLogDetail, kTagSession, "Req FB Buffering Thread create failed.\n");
        return VDSRV_THREAD_FAILED;
    }
    if (oxel_osal_thread_create(&h->link.client_thread, ClientMessageThread, h, 0) != 0) {
        h->link.client_thread = 0;
        VLOG(kLogDetail, kTagSession, "Thread create failed.\n");
        return VDSRV_THREAD_FAILED;
    }
    return VDSRV_OK;
}

}  // namespace vdsrv

extern "C" uint32_t vdsrv_initialize_handler(VncHandle** out) {
    if (!out) {
        VLOG(kLogError, kTagSession, "Invalid parameters passed\n");
        return VDSRV_INVALID_PARAMS;
    }
    *out = new (std::nothrow) VncHandle();
    if (!*out) {
        VLOG(kLogError, kTagSession, "memory allocation failed\n");
        return VDSRV_NO_MEMORY;
    }
    return VDSRV_OK;
}

extern "C" uint32_t vdsrv_open_session(uint32_t port, const char* bind_address, int32_t* client_fd,
                                       VncSessionCallback callback, VncHandle* h,
                                       const VncDisplayConfig* config) {
    VLOG(kLogEntryExit, kTagSession, "++vdsrv_open_session\n");
    if (!h || !client_fd) return VDSRV_INVALID_PARAMS;
    // Frames exist for 16 and 32 bits a pixel only: refuse other codes before listening.
    if (config && !PixelFormatSupported(config->pixel_format)) {
        VLOG(kLogError, kTagSession, "Got some unknown pixel format\n");
        return VDSRV_UNSUPPORTED_PIXEL_FORMAT;
    }
    uint32_t rc = PrepareSession(h, callback);
    if (rc != VDSRV_OK) return rc;
    if (oxel_osal_socket_create(OXEL_OSAL_SOCKET_DOMAIN_IPV4, OXEL_OSAL_SOCKET_TYPE_STREAM, 0,
                                &h->link.listen_fd) != 0) {
        h->link.listen_fd = -1;
        VLOG(kLogError, kTagSession, "oxel_osal_socket_create failed. Errno: %#X\n", errno);
        return VDSRV_SOCKET_FAILED;
    }
    if (oxel_osal_socket_setoption(h->link.listen_fd, OXEL_OSAL_SOCKET_OPTION_REUSE_ADDRESS, 1) !=
        0) {
        VLOG(kLogError, kTagSession, "oxel_osal_socket_set. Errno: %#X\n", errno);
        return VDSRV_SOCKET_OPTION_FAILED;
    }
    if (oxel_osal_socket_bind(h->link.listen_fd, bind_address, port) != 0) {
        VLOG(kLogError, kTagSession, "oxel_osal_socket_bind. Errno: %#X\n", errno);
        *client_fd = -1;
        return VDSRV_SOCKET_FAILED;
    }
    if (oxel_osal_socket_listen(h->link.listen_fd, kListenBacklog) != 0) {
        VLOG(kLogError, kTagSession, "oxel_osal_socket_listen. Errno: %#X\n", errno);
        return VDSRV_SOCKET_FAILED;
    }
    for (;;) {
        VLOG(kLogInfo, kTagSession, "Waiting For Client!!! \n");
        int32_t fd = oxel_osal_socket_accept(h->link.listen_fd);
        if (fd == int32_t(OXEL_OSAL_SOCKET_ACCEPT_FAILED) || fd < 0) {
            VLOG(kLogError, kTagSession, "Error in accepting connections\n");
            return VDSRV_SOCKET_FAILED;
        }
        *client_fd = fd;
        // Updates and replies are small writes that each answer a request: held back for
        // the client's delayed acknowledgement, every update would wait tens of milliseconds.
        if (oxel_osal_socket_set_nodelay(fd, 1) != 0)
            VLOG(kLogWarning, kTagSession, "Sending without delay not set. Errno: %#X\n", errno);
        // A client that stalls its handshakes must not keep the real one out.
        rc = RunSessionOnSocket(h, fd, config);
        if (rc != kClientMissedHandshakeDeadline) return rc;
        *client_fd = -1;
    }
}

extern "C" void mls_vnc_register_callback(VncHandle* h, VncExtensionCallback callback) {
    if (h) h->app.extension_callback = callback;
}

extern "C" uint32_t vdsrv_start_session(VncHandle* h) {
    if (!h) return VDSRV_INVALID_PARAMS;
    uint32_t rc = oxel_osal_event_set_with_flag(h->link.start_event, 1);
    if (rc != 0) VLOG(kLogError, kTagSession, "Error In Setting the osal event\n");
    return rc;
}

extern "C" uint32_t vdsrv_close_session(VncHandle* h, uint8_t reset) {
    if (!h) return VDSRV_INVALID_PARAMS;
    VLOG(kLogEntryExit, kTagSession, "++vdsrv_close_session\n");
    return CloseSession(h, reset, true);
}

extern "C" uint32_t vdsrv_send_fb_data(void) {
    return 0;
}

extern "C" uint32_t vdsrv_rfb_context_info_set_str(VncHandle* h, const ContextInfo* entries,
                                                   uint32_t count) {
    if (!h) return VDSRV_INVALID_PARAMS;
    if (!entries && count) return VDSRV_INVALID_PARAMS;
    // The store holds 128 records; a longer list is cut.
    count = std::min(count, VDSRV_MAX_CONTEXT_RECORDS);
    ContextRecord records[VDSRV_MAX_CONTEXT_RECORDS];
    for (uint32_t i = 0; i < count; ++i) {
        const ContextInfo& e = entries[i];
        records[i] = ContextRecord{e.x,
                                   e.y,
                                   e.width,
                                   e.height,
                                   {},
                                   e.app_id,
                                   e.app_trust_level,
                                   e.content_trust_level,
                                   e.app_category,
                                   e.content_category,
                                   0};
        VLOG(kLogDetail, kTagSession, "uiAppId %d", e.app_id);
    }
    h->records.StoreContext(records, count);
    return VDSRV_OK;
}

extern "C" uint32_t vdsrv_rfb_context_info_get_str(VncHandle* h, ContextInfo* out,
                                                   uint32_t* count) {
    if (!h || !out || !count) return VDSRV_INVALID_PARAMS;
    const ContextSnapshot stored = h->records.SnapshotContext();
    *count = stored.count;
    for (uint32_t i = 0; i < stored.count; ++i) {
        const ContextRecord& r = stored.records[i];
        out[i] = ContextInfo{r.app_id,
                             r.x,
                             r.y,
                             r.width,
                             r.height,
                             r.app_category,
                             r.content_category,
                             r.app_trust,
                             r.content_trust};
    }
    return VDSRV_OK;
}
