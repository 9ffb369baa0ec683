/*
 * Runs one libvdsrv session on fuzz bytes over a Unix socket pair. A peer thread sends the
 * handshake (skipped when the first byte is odd) and every byte after the first, shuts its writing
 * half, then drains whatever the server sends. The main thread runs the session on the other end
 * and waits up to five seconds for the session-ended callback before closing. The callback serves
 * a frame filled with a single byte value and reports the end under a shared mutex.
 */
#include "session_fuzz.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "session_seam.h"
#include "vdsrv/vdsrv.h"

namespace vdsrv_fuzz {

namespace {

std::mutex lock;
std::condition_variable changed;
bool ended = false;
std::vector<uint8_t> pixels;

uint32_t Callback(uint32_t code, uint32_t, void* data) {
    if (code == VDSRV_EVENT_FB_DATA) {
        auto* r = static_cast<FbDataRequest*>(data);
        std::lock_guard<std::mutex> g(lock);
        // Refilled at each request, width x height x 4 bytes: 800x480 gives 1,536,000.
        pixels.assign(size_t(r->width) * r->height * 4, 0x5A);
        *r->address = pixels.data();
    } else if (code == VDSRV_EVENT_SESSION_ENDED) {
        std::lock_guard<std::mutex> g(lock);
        ended = true;
        changed.notify_all();
    }
    return 0;
}

const uint8_t kHandshake[] = {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n', 1, 1};

}  // namespace

void RunSessionOnBytes(const uint8_t* data, size_t size) {
    signal(SIGPIPE, SIG_IGN);
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
    {
        std::lock_guard<std::mutex> g(lock);
        ended = false;
    }
    // The first byte only picks the mode and is never sent.
    const bool raw = size > 0 && (data[0] & 1);
    std::thread peer([&] {
        if (!raw) send(pair[1], kHandshake, sizeof kHandshake, MSG_NOSIGNAL);
        if (size > 1) send(pair[1], data + 1, size - 1, MSG_NOSIGNAL);
        // Ends the input, so the server reads zero instead of waiting for more.
        shutdown(pair[1], SHUT_WR);
        char sink[65536];
        while (recv(pair[1], sink, sizeof sink, 0) > 0) {
        }
    });
    VncHandle* h = nullptr;
    bool handed_over = false;
    if (vdsrv_initialize_handler(&h) == VDSRV_OK) {
        uint32_t rc = vdsrv::PrepareSession(h, Callback);
        if (rc == VDSRV_OK) {
            handed_over = true;
            rc = vdsrv::RunSessionOnSocket(h, pair[0], nullptr);
        }
        if (rc == VDSRV_OK) {
            vdsrv_start_session(h);
            std::unique_lock<std::mutex> g(lock);
            changed.wait_for(g, std::chrono::seconds(5), [] { return ended; });
        }
        // Closes the server's end (also after a failed open), which ends the peer's reading.
        vdsrv_close_session(h, 0);
    }
    // Once the socket has been given to the session, the close is left to it; otherwise closing
    // here lets the peer's reading end.
    if (!handed_over) close(pair[0]);
    peer.join();
    close(pair[1]);
}

}  // namespace vdsrv_fuzz
