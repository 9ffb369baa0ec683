// A test application serving one libvdsrv session on a free loopback port, and a
// libvncclient peer that also decodes our RLE rectangles and records extension messages.
#pragma once

#include <rfb/rfbclient.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <future>
#include <mutex>
#include <vector>

#include "vdsrv/vdsrv.h"

namespace vdsrv_test {

// What the application saw and what it serves; one session per process at a time (the
// session callback carries no user pointer).
struct App {
    std::mutex lock;
    std::vector<uint8_t> pixels;  // what callback 131 hands out
    uint32_t generation = 0;      // changes the pattern when bumped
    std::vector<uint32_t> keys;
    std::vector<uint32_t> events;
    std::atomic<int> ended{0};
    std::atomic<bool> close_in_ended_callback{false};
    std::atomic<bool> h264{false};
    VncHandle* handle = nullptr;
};
App& TheApp();

// The pattern pixel at (x, y) as bytes_per_pixel bytes, little-endian value.
uint32_t PatternPixel(uint32_t generation, uint32_t x, uint32_t y, uint32_t bytes_per_pixel);

uint16_t FreePort();

// Opens a session in the background: result() gives vdsrv_open_session's code (retried
// on a failed bind). After a successful open it registers nothing and starts the session.
class ServerSession {
  public:
    explicit ServerSession(const VncDisplayConfig* config = nullptr);
    ~ServerSession();
    uint16_t port() const { return port_; }
    uint32_t result() {  // blocks until the open returns
        if (open_.valid()) result_ = open_.get();
        return result_;
    }
    VncHandle* handle() { return TheApp().handle; }
    void Close(uint8_t reset = 0);

  private:
    uint16_t port_;
    VncDisplayConfig config_{};
    bool has_config_;
    std::future<uint32_t> open_;
    bool closed_ = false;
    uint32_t result_ = 0;
};

// A libvncclient connected to port; null when it could not connect.
rfbClient* ConnectClient(uint16_t port, const char* encodings = "raw",
                         bool offer_our_encodings = false);
// Handles server messages until done() or the time-out (ms); false on time-out or failure.
template <typename Done>
bool Pump(rfbClient* client, Done done, int timeout_ms = 5000) {
    for (int waited = 0; !done();) {
        int n = WaitForMessage(client, 20000);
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

// Extension messages and special rectangles the client received.
struct ClientLog {
    std::vector<std::vector<uint8_t>> extension_messages;  // 80 type len payload
    std::vector<int32_t> rectangle_encodings;              // RLE, context, H.264 rectangles
    std::vector<std::vector<uint8_t>> h264_headers;        // the 16 bytes after the rect header
    int updates_finished = 0;
};
ClientLog& Log(rfbClient* client);
void ResetLog(rfbClient* client);
// Closes the connection and frees the client.
void Disconnect(rfbClient* client);

}  // namespace vdsrv_test
