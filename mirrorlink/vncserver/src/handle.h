// The session record behind a VncHandle, shared by the session's three threads.
//
// Locking: the client-message thread changes what the framebuffer thread reads (client
// pixel format, encoding flags, context store, display configuration) only while it holds
// the send mutex, and the framebuffer thread reads them with the mutex held. The current
// request passes from the request-queue thread to the framebuffer thread through the
// request and request-done events. Flags that other threads poll are atomic.
#pragma once

#include <atomic>
#include <vector>

#include "extension_payloads.h"
#include "key_table.h"
#include "oxel_osal_event.h"
#include "oxel_osal_mutex.h"
#include "rle/rle.h"
#include "vdsrv/vdsrv.h"
#include "writer.h"

namespace vdsrv {

// The message of the request queue (28 bytes).
struct FbRequestMsg {
    uint32_t type;  // always 3
    uint8_t incremental;
    uint8_t zero0;
    uint16_t previous_width, previous_height;
    uint16_t send_width, send_height;
    uint16_t x, y;
    uint16_t zero1;
    uint32_t zero2;
    int32_t desktop_size_needed;
};
static_assert(sizeof(FbRequestMsg) == 28, "request queue messages are 28 bytes");

}  // namespace vdsrv

struct VncHandle {
    // Sockets.
    int32_t listen_fd = -1;
    int32_t client_fd = -1;

    // Announced in ServerInit, fixed for the session.
    VncDisplayConfig display_config{};
    uint16_t fb_width = 0, fb_height = 0;
    VncPixelFormat server_format{};
    uint32_t name_length = 0;
    uint32_t major_version = 0, minor_version = 0;
    uint32_t shared = 0;
    uint8_t incremental_server = 0;
    int32_t encoding_type = 0;

    // Client state (send mutex).
    VncPixelFormat client_format{};
    uint8_t pixel_copy[8] = {};
    uint8_t client_rle = 0, client_h264 = 0, context_wanted = 0;
    bool mirrorlink_seen = false;  // client-message thread only
    std::atomic<uint32_t> hsvl{0};

    // Request bookkeeping (client-message thread, send mutex).
    int32_t first_request_seen = 0;
    uint32_t size_at_first_request = 0;
    int32_t desktop_size_needed = 0;
    uint16_t previous_width = 0, previous_height = 0;
    uint16_t send_width = 0, send_height = 0;
    uint16_t request_x = 0, request_y = 0;
    uint8_t non_incremental_counter = 0;
    uint8_t ui_not_visible = 0;
    uint32_t ui_app_id = 0;

    // The current request (request-queue thread to framebuffer thread, through the events).
    vdsrv::FbRequestMsg current_request{};
    std::atomic<uint8_t> request_first{0};
    uint8_t request_incremental = 0;

    // Framebuffer thread.
    uint8_t* previous_fb = nullptr;
    uint8_t* current_fb = nullptr;
    size_t fb_bytes = 0;
    uint16_t announced_width = 0, announced_height = 0;  // ServerInit or the last DesktopSize
    uint8_t platform_bpp = 0, platform_big_endian = 0;
    uint8_t h264_open = 0;
    // The run-length encoder's context: made at the thread's first RLE update, reused for
    // the next ones, destroyed when the thread ends.
    RleContext* rle = nullptr;

    // Context store (send mutex).
    vdsrv::ContextRecord context[VDSRV_MAX_CONTEXT_RECORDS] = {};
    uint32_t context_count = 0;
    uint8_t context_set = 0;

    // MirrorLink extension state (client-message thread, send mutex).
    uint16_t client_fb_configuration = 0;
    uint16_t client_pixel_width = 0, client_pixel_height = 0;
    uint16_t client_width_mm = 0, client_height_mm = 0, client_distance = 0;
    uint32_t client_pixel_format_support = 0, client_resize_factor = 0;
    uint32_t client_event_config[5] = {};
    ClientDisplayInfo display_info{};
    vdsrv::DeviceStatus client_status{}, server_status{};
    uint8_t first_device_status_request = 0;
    uint8_t virtual_keyboard[3] = {};
    uint16_t alt_text_request = 0;
    uint8_t alt_text_wanted = 0;

    // Key symbol table (client-message thread, send mutex).
    KeySymbolEntry keys[vdsrv::kKeyRows] = {};
    int32_t map_count = 0;
    uint8_t listing_flags[3] = {};
    uint8_t listing_capability[4] = {};
    std::vector<uint32_t> server_keys;

    // Callbacks.
    VncSessionCallback callback = nullptr;
    std::atomic<VncExtensionCallback> extension_callback{nullptr};

    // Threads and their synchronisation.
    oxel_osal_mutex* send_mutex = nullptr;
    oxel_osal_event* start_event = nullptr;
    oxel_osal_event* request_event = nullptr;
    oxel_osal_event* request_done_event = nullptr;
    uint64_t queue_id = 0;
    uint64_t client_thread = 0, request_thread = 0, fb_thread = 0;
    std::atomic<uint64_t> client_thread_self{0};  // the client-message thread's pthread id
    std::atomic<uint8_t> session_stopped{0};
    std::atomic<uint8_t> fb_stop{0};
    std::atomic<uint8_t> request_stop{0};
    std::atomic<uint8_t> closing{0};
    std::atomic<uint8_t> bye_called{0};
};

namespace vdsrv {

// The send mutex held for a scope.
class SendLock {
  public:
    explicit SendLock(VncHandle* h) : h_(h) { oxel_osal_mutex_lock(h_->send_mutex); }
    ~SendLock() { oxel_osal_mutex_unlock(h_->send_mutex); }
    SendLock(const SendLock&) = delete;
    SendLock& operator=(const SendLock&) = delete;

  private:
    VncHandle* h_;
};

inline uint32_t Notify(VncHandle* h, uint32_t code, uint32_t length, void* data) {
    return h->callback ? h->callback(code, length, data) : 0;
}
inline void NotifyExtension(VncHandle* h, uint32_t code, uint32_t length, void* data) {
    VncExtensionCallback cb = h->extension_callback.load();
    if (cb) cb(code, length, data, nullptr);
}

// Sends all bytes on the client socket: true when every byte went out.
bool SendAll(VncHandle* h, const void* data, size_t size);
inline bool SendAll(VncHandle* h, const Bytes& b) {
    return SendAll(h, b.data(), b.size());
}

// Thread bodies and steps shared between files.
void* ClientMessageThread(void* handle);
void* RequestQueueThread(void* handle);
void* FramebufferThread(void* handle);
void FlushRequests(VncHandle* h);
// Stops and joins the framebuffer thread when it runs, and forgets its handle.
void StopFramebufferThread(VncHandle* h);
// Handles one complete extension message; false when the session ends (ByeBye).
bool HandleExtension(VncHandle* h, uint8_t type, const uint8_t* payload, size_t kept);
// Ends the session from the client side: session callback 9 unless the application closes.
void EndFromClient(VncHandle* h);

}  // namespace vdsrv
