// The session record behind a VncHandle, shared by the session's three threads, in parts by
// owner: what open and close own (sockets, threads, events, the send mutex), the
// configuration fixed at open, the application's callbacks, what the send mutex guards, the
// records the application stores (under a lock of their own), and what the client-message
// thread and the framebuffer thread each own.
#pragma once

#include <atomic>
#include <utility>

#include "extension_payloads.h"
#include "frame_buffers.h"
#include "host_records.h"
#include "key_table.h"
#include "oxel_osal_event.h"
#include "oxel_osal_mutex.h"
#include "rle/rle.h"
#include "settings.h"
#include "vdsrv/vdsrv.h"
#include "writer.h"

namespace vdsrv {

// The message of the request queue (28 bytes).
struct FbRequestMsg {
    uint32_t type;  // always kUpdateRequest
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

// Sockets, threads, their events and stop flags, and the send mutex: open creates them,
// close ends them. The flags other threads poll are atomic.
struct SessionLink {
    int32_t listen_fd = -1;
    int32_t client_fd = -1;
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
    // The client can no longer be served (a write to it failed or ran out of time): its
    // socket is shut down and the client-message thread ends the session as when it leaves.
    std::atomic<uint8_t> client_dropped{0};
    std::atomic<uint8_t> request_first{0};  // the current request is the session's first
};

// Fixed by the handshakes at open, before any session thread exists; read without a lock
// afterwards.
struct SessionConfig {
    VncDisplayConfig display_config{};
    uint16_t fb_width = 0, fb_height = 0;
    VncPixelFormat server_format{};
    uint32_t name_length = 0;
    uint32_t major_version = 0, minor_version = 0;
    int32_t send_timeout_ms = kSendTimeoutMsDefault;  // a write's limit without progress
    uint32_t shared = 0;
    uint8_t incremental_server = 0;
    int32_t encoding_type = 0;
};

// The application's callbacks: the session callback is given to open, the extension
// callback registered after it.
struct AppCallbacks {
    VncSessionCallback callback = nullptr;
    std::atomic<VncExtensionCallback> extension_callback{nullptr};
};

// Everything more than one thread changes or reads: touched only with the send mutex held,
// or by open before the session's threads exist and by close after they are joined (see
// SendGuardedPart).
struct SendGuarded {
    // The client's formats and offers.
    VncPixelFormat client_format{};
    uint8_t pixel_copy[8] = {};
    uint8_t client_rle = 0, client_h264 = 0, context_wanted = 0;

    // Request bookkeeping: the client-message thread decides, the framebuffer thread reads.
    int32_t first_request_seen = 0;
    uint32_t size_at_first_request = 0;
    int32_t desktop_size_needed = 0;
    uint16_t previous_width = 0, previous_height = 0;
    uint16_t send_width = 0, send_height = 0;
    uint16_t request_x = 0, request_y = 0;
    uint8_t non_incremental_counter = 0;
    uint8_t ui_not_visible = 0;
    uint32_t ui_app_id = 0;
    // The request the framebuffer thread works on, handed over by the request-queue thread
    // (with the request and request-done events).
    FbRequestMsg current_request{};
    uint8_t request_incremental = 0;

    // MirrorLink extension state.
    uint16_t client_fb_configuration = 0;
    uint16_t client_pixel_width = 0, client_pixel_height = 0;
    uint16_t client_width_mm = 0, client_height_mm = 0, client_distance = 0;
    uint32_t client_pixel_format_support = 0, client_resize_factor = 0;
    uint32_t client_event_config[5] = {};
    ClientDisplayInfo display_info{};
    DeviceStatus client_status{}, server_status{};
    uint8_t first_device_status_request = 0;
    uint8_t virtual_keyboard[3] = {};
    uint16_t alt_text_request = 0;
    uint8_t alt_text_wanted = 0;

    // Key symbol table.
    KeySymbolEntry keys[kKeyRows] = {};
    int32_t map_count = 0;
    uint8_t listing_flags[3] = {};
    uint8_t listing_capability[4] = {};

    // Callers of mls_extension_msg_handler inside the session-ended callback, their hold on
    // the send mutex let go for it: close waits until they have taken it back and let go.
    uint32_t handler_callers_released = 0;
};

class SendLock;

// What the send mutex guards, reachable only with proof that the mutex is held: a SendLock
// in scope (Under, or the lock's ->), or one of the named exceptions below.
class SendGuardedPart {
  public:
    SendGuarded& Under(const SendLock&) { return state_; }
    // Open before the session's threads exist, close after they are joined, and the stores
    // an application calls before open.
    SendGuarded& Unshared() { return state_; }
    // Exported functions whose contract has the caller hold the mutex: the extension message
    // handlers and key table steps, which run inside the client-message thread's lock.
    SendGuarded& HeldByCaller() { return state_; }
    // The application's getters, which read without the lock since they may run inside a
    // callback that holds it: a value may be seen mid-change.
    const SendGuarded& UnlockedRead() const { return state_; }

  private:
    SendGuarded state_;
};

// The client-message thread's own.
struct ClientThreadState {
    bool mirrorlink_seen = false;
    std::atomic<uint32_t> hsvl{0};
};

// The framebuffer thread's own: open fills it before the thread starts and close frees it
// after the join. The thread changes the frame buffers and the announced size under the send
// mutex, since close and the H.264 stop read them.
struct FramebufferState {
    FrameBuffers frames;
    uint16_t announced_width = 0, announced_height = 0;  // ServerInit or the last DesktopSize
    uint8_t platform_bpp = 0, platform_big_endian = 0;
    uint8_t h264_open = 0;
    // The run-length encoder's context: made at the thread's first RLE update, reused for
    // the next ones, destroyed when the thread ends.
    RleContext* rle = nullptr;
};

}  // namespace vdsrv

// The session record behind a VncHandle, in parts by owner.
struct VncHandle {
    vdsrv::SessionLink link;
    vdsrv::SessionConfig config;
    vdsrv::AppCallbacks app;
    vdsrv::SendGuardedPart locked;
    vdsrv::HostRecords records;
    vdsrv::ClientThreadState client;
    vdsrv::FramebufferState fb;
};

namespace vdsrv {

// Runs f with the send mutex, which the calling thread holds, released (an application
// callback that may call back in, a pause) and takes it again before returning.
template <typename F>
decltype(auto) WithSendMutexReleased(VncHandle* h, F&& f) {
    struct Relock {
        oxel_osal_mutex* mutex;
        ~Relock() { oxel_osal_mutex_lock(mutex); }
    } relock{h->link.send_mutex};
    oxel_osal_mutex_unlock(h->link.send_mutex);
    return f();
}

// The send mutex held for a scope.
class SendLock {
  public:
    explicit SendLock(VncHandle* h) : h_(h) { oxel_osal_mutex_lock(h_->link.send_mutex); }
    // Takes over a hold the caller has taken itself (TakeSendMutexToSend).
    struct Taken {};
    SendLock(VncHandle* h, Taken) : h_(h) {}
    ~SendLock() { oxel_osal_mutex_unlock(h_->link.send_mutex); }
    SendLock(const SendLock&) = delete;
    SendLock& operator=(const SendLock&) = delete;
    // What the mutex guards.
    SendGuarded* operator->() const { return &h_->locked.Under(*this); }
    SendGuarded& operator*() const { return h_->locked.Under(*this); }
    // Runs f with the mutex released and takes it again before returning.
    template <typename F>
    decltype(auto) Released(F&& f) const {
        return WithSendMutexReleased(h_, std::forward<F>(f));
    }

  private:
    VncHandle* h_;
};

// Takes the send mutex for an exported call that sends, waiting no longer than a write may
// go without progress: a thread blocked in a write to a client that stopped reading holds
// it up to that long. False when the mutex stayed held (the caller's send fails).
inline bool TakeSendMutexToSend(VncHandle* h) {
    return oxel_osal_mutex_lock_within(h->link.send_mutex, h->config.send_timeout_ms) == 0;
}

// Runs f on what the send mutex guards: under the mutex once open has made it, else (the
// application's calls before open, while no session thread exists) directly.
template <typename F>
decltype(auto) WithSendGuarded(VncHandle* h, F&& f) {
    if (!h->link.send_mutex) return f(h->locked.Unshared());
    SendLock lock(h);
    return f(*lock);
}

inline uint32_t Notify(VncHandle* h, uint32_t code, uint32_t length, void* data) {
    return h->app.callback ? h->app.callback(code, length, data) : 0;
}
inline void NotifyExtension(VncHandle* h, uint32_t code, uint32_t length, void* data) {
    VncExtensionCallback cb = h->app.extension_callback.load();
    if (cb) cb(code, length, data, nullptr);
}

}  // namespace vdsrv
