// A test application serving one libvdsrv session on a free loopback port, and a
// libvncclient peer that also decodes our RLE, context-information and H.264 rectangles and
// records extension messages.
#pragma once

#include <rfb/rfbclient.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "platform/loopback.h"
#include "vdsrv/vdsrv.h"

namespace vdsrv_test {

// Encodings a client offers through the registered extension.
constexpr int32_t kRle = -525;
constexpr int32_t kContextInfo = -524;
constexpr int32_t kH264 = 0x48323634;
// libvncclient follows this one by itself; the log records it.
constexpr int32_t kDesktopSize = -223;

// A one-shot gate: Wait blocks until Open (or until the bound, then false).
class Latch {
  public:
    void Open();
    bool Wait(int timeout_ms = 10000);
    bool IsOpen();
    void Reset();

  private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

// One H.264 frame the application's encoder produced.
struct EncodedFrame {
    int32_t input_fd;
    void* input;
    int32_t input_size;
    int output_fd;  // the buffer the frame was written to
    std::vector<uint8_t> bytes;
};

// What the application saw and what it serves; one session per process at a time (the
// session callback carries no user pointer).
struct App {
    std::mutex lock;
    std::vector<uint8_t> pixels;  // what callback 131 hands out
    uint32_t generation = 0;      // changes the pattern when bumped
    std::vector<uint32_t> keys;
    std::vector<uint32_t> events;
    std::vector<uint32_t> extension_events;  // codes of the extension callback
    std::vector<FbDataRequest> fb_requests;  // every callback 131, as asked
    std::atomic<int> ended{0};
    std::atomic<bool> close_in_ended_callback{false};
    // Run by the session-ended callback (set it under lock).
    std::function<void()> in_ended_callback;
    std::atomic<bool> h264{false};
    // H.264: the descriptor callback 131 hands out and the frames the encoder made.
    int pixels_fd = -1;
    std::vector<EncodedFrame> encoded;
    // Stored into the context store when the client connects, before any request (set it
    // under lock).
    std::vector<ContextInfo> context_at_connect;
    uint32_t foreground_id = 0;
    uint8_t foreground_record[32] = {};  // callback 517's answer, the store's record layout
    // Stored into the context store from inside the next callback 517, once: the host's
    // store that comes while an update is being made (set it under lock).
    std::vector<ContextInfo> context_in_foreground_info;
    // Callback 131 waits for this gate when set (and opens fb_entered first).
    std::atomic<Latch*> hold_fb_data{nullptr};
    Latch fb_entered;
    std::atomic<int> in_fb_data{0};  // threads inside callback 131 now
    // The connected callback (2) takes this long before it returns.
    std::atomic<int> connected_delay_ms{0};
    VncHandle* handle = nullptr;
};
App& TheApp();

// The pattern pixel at (x, y) as bytes_per_pixel bytes, little-endian value.
uint32_t PatternPixel(uint32_t generation, uint32_t x, uint32_t y, uint32_t bytes_per_pixel);

// True when the client's whole framebuffer holds the pattern of this generation.
bool FrameMatches(rfbClient* client, uint32_t generation);

using platform::FreePort;

// Opens a session in the background: result() gives vdsrv_open_session's code (retried
// on a failed bind). After a successful open it registers the extension callback, which
// records codes in App::extension_events, and starts the session unless start is false:
// then the client-message thread reads nothing and the test may read the client itself.
class ServerSession {
  public:
    explicit ServerSession(const VncDisplayConfig* config = nullptr, bool start = true);
    ~ServerSession();
    uint16_t port() const { return port_; }
    uint32_t result() {  // blocks until the open returns
        if (open_.valid()) result_ = open_.get();
        return result_;
    }
    // True when the open has returned, or does within timeout_ms.
    bool OpenReturnedWithin(int timeout_ms) {
        return !open_.valid() ||
               open_.wait_for(std::chrono::milliseconds(timeout_ms)) == std::future_status::ready;
    }
    VncHandle* handle() { return TheApp().handle; }
    // The descriptor the open gave for the client (valid after result()).
    int32_t client_fd() const { return client_fd_; }
    void Close(uint8_t reset = 0);

  private:
    uint16_t port_;
    VncDisplayConfig config_{};
    bool has_config_;
    bool start_;
    std::future<uint32_t> open_;
    bool closed_ = false;
    uint32_t result_ = 0;
    int32_t client_fd_ = -1;
};

// How a client starts. By default it offers RAW through libvncclient and nothing through
// the extension, and takes the size the server announces.
struct ClientOptions {
    const char* encodings = "raw";
    std::vector<int32_t> extension_encodings;
    // When set: from the first MallocFrameBuffer (right after ServerInit, before the client's
    // first messages) the client sends its display configuration with this size and makes its
    // own framebuffer this size, so its first request asks for it.
    uint16_t display_width = 0, display_height = 0;
};

// A libvncclient connected to port; null when it could not connect.
rfbClient* ConnectClient(uint16_t port, const ClientOptions& options = ClientOptions());
// libvncclient answers every update with an incremental request of its own; afterwards it
// sends none, and the test asks with RequestUpdate alone.
void StopAutomaticRequests(rfbClient* client);
void RequestUpdate(rfbClient* client, uint16_t x, uint16_t y, uint16_t w, uint16_t h,
                   bool incremental);
void SendExtension(rfbClient* client, uint8_t type, const std::vector<uint8_t>& payload);

// Handles server messages until done() or the time-out (ms); false on time-out or failure.
// libvncclient reads ahead: messages that came together may already sit in its buffer, with
// nothing left on the socket to wait for.
template <typename Done>
bool Pump(rfbClient* client, Done done, int timeout_ms = 5000) {
    for (int waited = 0; !done();) {
        int n = client->buffered > 0 ? 1 : WaitForMessage(client, 20000);
        if (n < 0) return false;
        if (n == 0) {
            waited += 20;
            if (waited > timeout_ms) return false;
            continue;
        }
        if (!HandleRFBServerMessage(client)) {
            fprintf(stderr, "HandleRFBServerMessage failed\n");
            return false;
        }
    }
    return true;
}

// A rectangle as the client received it: header fields and what followed the header (the
// body of context and H.264 rectangles; empty for pixels).
struct ReceivedRect {
    uint16_t x, y, w, h;
    int32_t encoding;
    std::vector<uint8_t> body;
};

// What the client received, in order.
struct ClientLog {
    std::vector<std::vector<uint8_t>> extension_messages;  // 80 type len payload
    std::vector<int32_t> rectangle_encodings;              // RLE, context, H.264 rectangles
    std::vector<ReceivedRect> rects;  // every rectangle: DesktopSize (-223), RAW (0), ours
    int updates_finished = 0;
};
ClientLog& Log(rfbClient* client);
void ResetLog(rfbClient* client);
// Closes the connection and frees the client.
void Disconnect(rfbClient* client);

}  // namespace vdsrv_test
