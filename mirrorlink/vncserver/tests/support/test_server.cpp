/*
 * Runs the library's server in process for tests, with one process-wide App standing in for the
 * application. SessionCallback answers the server's events (pixel requests, keys, H.264 open and
 * encode, foreground queries, session end) and records each of them in App under App's lock.
 * ServerSession resets App, opens a session on a free loopback port on a separate thread and
 * closes it once. On the client side, ConnectClient starts a libvncclient client with a protocol
 * extension whose handlers log rectangles and extension messages into a ClientState attached to
 * that client, which Disconnect frees. App and the handle it holds are shared by every session, so
 * each ServerSession constructor overwrites them.
 */
#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "raw_client.h"
#include "rle/rfb_client.h"

namespace vdsrv_test {

// The flag is set under the lock and waiters are woken after it is released; a Wait that starts
// later sees the flag and returns at once.
void Latch::Open() {
    {
        std::lock_guard<std::mutex> g(lock_);
        open_ = true;
    }
    opened_.notify_all();
}

// True when the latch opens within timeout_ms, false otherwise; the predicate absorbs spurious
// wakeups.
bool Latch::Wait(int timeout_ms) {
    std::unique_lock<std::mutex> g(lock_);
    return opened_.wait_for(g, std::chrono::milliseconds(timeout_ms), [this] { return open_; });
}

// Only clears the flag: threads already past Wait are not affected.
void Latch::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    open_ = false;
}

bool Latch::IsOpen() {
    std::lock_guard<std::mutex> g(lock_);
    return open_;
}

// A function-local static, built on first use with thread-safe initialisation and kept for the
// whole process.
App& TheApp() {
    static App app;
    return app;
}

// Worked example with g 0, x 20, y 1: 140 + 13 = 153 (0x99), x / 16 = 1 gives 0x10101, the XOR is
// 0x10198, and two bytes per pixel keep 0x0198.
uint32_t PatternPixel(uint32_t g, uint32_t x, uint32_t y, uint32_t bpp) {
    uint32_t v = (x * 7 + y * 13 + g * 101) ^ (x / 16 * 0x10101);
    return bpp == 2 ? (v & 0xFFFF) : (v & 0xFFFFFF);
}

// Reads bpp bytes of each pixel into a zeroed word and stops at the first pixel that differs from
// the pattern of the given generation.
bool FrameMatches(rfbClient* c, uint32_t generation) {
    const uint32_t bpp = c->format.bitsPerPixel / 8;
    for (int y = 0; y < c->height; ++y) {
        for (int x = 0; x < c->width; ++x) {
            uint32_t v = 0;
            memcpy(&v, c->frameBuffer + (size_t(y) * c->width + x) * bpp, bpp);
            if (v != PatternPixel(generation, x, y, bpp)) return false;
        }
    }
    return true;
}

namespace {

// Logs the request and refills one reused buffer, so the address it returns holds only until the
// next request. Pattern coordinates are absolute (r->x + x), so a sub-rectangle matches the same
// area of a full frame; 800 by 480 in RGB565 takes 768000 bytes plus the spare pixel.
void ServePixels(FbDataRequest* r) {
    App& app = TheApp();
    uint32_t bpp = r->pixel_format == VDSRV_PIXEL_FORMAT_RGB565 ? 2 : 4;
    std::lock_guard<std::mutex> g(app.lock);
    app.fb_requests.push_back(*r);
    // One spare pixel: an empty area still gets an address.
    app.pixels.resize(size_t(r->width) * r->height * bpp + bpp);
    for (uint32_t y = 0; y < r->height; ++y) {
        for (uint32_t x = 0; x < r->width; ++x) {
            uint32_t v = PatternPixel(app.generation, r->x + x, r->y + y, bpp);
            memcpy(&app.pixels[(size_t(y) * r->width + x) * bpp], &v, bpp);
        }
    }
    *r->address = app.pixels.data();
    if (app.h264) *r->fd = app.pixels_fd;
}

// The application's encoder: a frame of its own making in a shared-memory buffer (what an
// ION buffer is here), different for every call.
void Encode(H264EncodeRequest* r) {
    App& app = TheApp();
    std::lock_guard<std::mutex> g(app.lock);
    EncodedFrame frame{r->input_fd, r->input, r->input_size, -1, {}};
    // The size grows by 37 bytes per frame already made (100, then 137, 174) and the bytes depend
    // on that count too, so consecutive frames differ.
    const size_t n = 100 + app.encoded.size() * 37;
    for (size_t i = 0; i < n; ++i) frame.bytes.push_back(uint8_t(i * 31 + app.encoded.size()));
    int fd = memfd_create("h264-frame", MFD_CLOEXEC);
    // When the memfd cannot be made or filled, success is set to 0 and no descriptor is handed
    // back.
    if (fd < 0 || write(fd, frame.bytes.data(), n) != ssize_t(n)) {
        *r->success = 0;
        if (fd >= 0) close(fd);
        return;
    }
    // The server maps the descriptor while it sends; it stays open until the next session.
    frame.output_fd = fd;
    *r->output_fd = fd;
    *r->output_length = uint32_t(n);
    // The descriptor is kept here so that ResetApp can close it.
    app.encoded.push_back(std::move(frame));
}

// The host's store of context records, as it makes it from a callback (none when empty).
void StoreContext(const std::vector<ContextInfo>& records) {
    // It goes through TheApp().handle, so it only reaches a session while that handle is set.
    if (!records.empty())
        vdsrv_rfb_context_info_set_str(TheApp().handle, records.data(), uint32_t(records.size()));
}

// Every event code is logged before it is handled, and the callback returns 0 for all codes.
uint32_t SessionCallback(uint32_t code, uint32_t length, void* data) {
    App& app = TheApp();
    {
        std::lock_guard<std::mutex> g(app.lock);
        app.events.push_back(code);
    }
    switch (code) {
        case VDSRV_EVENT_CLIENT_CONNECTED: {
            // A test can set this delay to hold the server inside the connected event.
            std::this_thread::sleep_for(std::chrono::milliseconds(app.connected_delay_ms.load()));
            std::vector<ContextInfo> context;
            {
                std::lock_guard<std::mutex> g(app.lock);
                // The records are copied under the lock and stored after it is released, so
                // app.lock is not held while the library call runs.
                context = app.context_at_connect;
            }
            StoreContext(context);
            break;
        }
        case VDSRV_EVENT_FB_DATA:
            // The count is above zero only while a pixel request is being served, which lets a
            // test tell a server that waits on the application from one blocked in a write.
            ++app.in_fb_data;
            // With a hold latch set, fb_entered tells the test the callback has been reached, and
            // the callback then blocks until the test opens the hold.
            if (Latch* hold = app.hold_fb_data.load()) {
                app.fb_entered.Open();
                hold->Wait();
            }
            ServePixels(static_cast<FbDataRequest*>(data));
            --app.in_fb_data;
            break;
        case VDSRV_EVENT_KEY: {
            auto* k = static_cast<VncKeyEvent*>(data);
            std::lock_guard<std::mutex> g(app.lock);
            app.keys.push_back(k->key);
            break;
        }
        case VDSRV_EVENT_H264_OPEN: {
            // Without an encoder the session falls back to RLE or RAW.
            auto* r = static_cast<H264ControlRecord*>(data);
            *r->success = app.h264 ? 1 : 0;
            break;
        }
        case VDSRV_EVENT_H264_ENCODE:
            Encode(static_cast<H264EncodeRequest*>(data));
            break;
        case VDSRV_EVENT_FOREGROUND_ID: {
            std::lock_guard<std::mutex> g(app.lock);
            *static_cast<uint32_t*>(data) = app.foreground_id;
            break;
        }
        case VDSRV_EVENT_FOREGROUND_INFO: {
            std::vector<ContextInfo> store;
            {
                std::lock_guard<std::mutex> g(app.lock);
                memcpy(data, app.foreground_record, sizeof app.foreground_record);
                // The swap empties the pending list, so those records are stored on one foreground
                // query only.
                store.swap(app.context_in_foreground_info);
            }
            StoreContext(store);
            break;
        }
        case VDSRV_EVENT_SESSION_ENDED: {
            std::function<void()> action;
            {
                // The action is copied out under the lock and run without it.
                std::lock_guard<std::mutex> g(app.lock);
                action = app.in_ended_callback;
            }
            if (action) action();
            // When closing from inside the callback, the handle is cleared so a later
            // ServerSession::Close does not close it again.
            if (app.close_in_ended_callback) {
                vdsrv_close_session(app.handle, 0);
                app.handle = nullptr;
            }
            // Set last, so a test that sees ended already sees the action and the close done.
            app.ended = 1;
            break;
        }
        default:
            break;
    }
    (void)length;
    return 0;
}

uint32_t ExtensionCallback(uint32_t code, uint32_t, void*, void*) {
    App& app = TheApp();
    std::lock_guard<std::mutex> g(app.lock);
    app.extension_events.push_back(code);
    return 0;
}

// Clears what the last session left behind and closes its encoded-frame descriptors; the pixels
// memfd is made once and kept across sessions.
void ResetApp() {
    App& app = TheApp();
    std::lock_guard<std::mutex> g(app.lock);
    app.ended = 0;
    app.close_in_ended_callback = false;
    app.in_ended_callback = nullptr;
    app.h264 = false;
    app.events.clear();
    app.extension_events.clear();
    app.fb_requests.clear();
    app.keys.clear();
    app.generation = 0;
    for (EncodedFrame& f : app.encoded) close(f.output_fd);
    app.encoded.clear();
    if (app.pixels_fd < 0) app.pixels_fd = memfd_create("pixels", MFD_CLOEXEC);
    app.context_at_connect.clear();
    app.context_in_foreground_info.clear();
    app.foreground_id = 0;
    memset(app.foreground_record, 0, sizeof app.foreground_record);
    app.hold_fb_data = nullptr;
    app.fb_entered.Reset();
    app.connected_delay_ms = 0;
}

}  // namespace

ServerSession::ServerSession(const VncDisplayConfig* config, bool start)
    : has_config_(config != nullptr), start_(start) {
    if (config) config_ = *config;
    // Writes to a peer that has gone away then fail with an error instead of ending the test
    // process.
    signal(SIGPIPE, SIG_IGN);
    ResetApp();
    port_ = FreePort();
    // The constructor waits only until the handle exists, not for open to return, so a test can
    // connect its client while open is still running; opened_handle lives on this stack, which is
    // safe because the thread sets it before ready.wait returns and never touches it after.
    std::promise<void> opened_handle;
    auto ready = opened_handle.get_future();
    open_ = std::async(std::launch::async, [this, &opened_handle] {
        App& a = TheApp();
        vdsrv_initialize_handler(&a.handle);
        opened_handle.set_value();
        for (int attempt = 0;; ++attempt) {
            int32_t fd = 0;
            uint32_t rc = vdsrv_open_session(port_, "127.0.0.1", &fd, SessionCallback, a.handle,
                                             has_config_ ? &config_ : nullptr);
            // Only a socket failure with fd -1 is retried: on the third such failure, for example,
            // the handle is closed and made again and a new port is probed, and after 21 attempts
            // the failure is returned.
            if (!(rc == VDSRV_SOCKET_FAILED && fd == -1) || attempt == 20) {
                client_fd_ = fd;
                // The extension callback is registered and the session started only on a
                // successful open.
                if (rc == VDSRV_OK) {
                    mls_vnc_register_callback(a.handle, ExtensionCallback);
                    if (start_) vdsrv_start_session(a.handle);
                }
                return rc;
            }
            // Another test took the port between our probe and the bind.
            vdsrv_close_session(a.handle, 0);
            vdsrv_initialize_handler(&a.handle);
            port_ = FreePort();
        }
    });
    ready.wait();
}

void ServerSession::Close(uint8_t reset) {
    // A second Close, including the one in the destructor, does nothing.
    if (closed_) return;
    closed_ = true;
    result();
    // A handle already cleared by a close in the session-ended callback is skipped.
    if (TheApp().handle) vdsrv_close_session(TheApp().handle, reset);
    TheApp().handle = nullptr;
}

ServerSession::~ServerSession() {
    Close();
}

namespace {

// Only its address is used, as the key for each client's ClientState.
int tag;

struct ClientState {
    ClientLog log;
    ClientOptions options;
    bool allocated_once = false;
    // libvncclient reports every rectangle's area when it is done, those our extension
    // decoded too: the report that follows one of ours is not a RAW rectangle.
    bool ours_reported = false;
};

ClientState* StateOf(rfbClient* c) {
    return static_cast<ClientState*>(rfbClientGetClientData(c, &tag));
}

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

ReceivedRect Received(rfbFramebufferUpdateRectHeader* rect) {
    return {rect->r.x, rect->r.y, rect->r.w, rect->r.h, static_cast<int32_t>(rect->encoding), {}};
}

bool ReadBody(rfbClient* c, size_t n, ReceivedRect* r) {
    r->body.resize(n);
    return n == 0 || ReadFromRFBServer(c, reinterpret_cast<char*>(r->body.data()), n);
}

// Decodes RLE, context information (a 20-byte body) and H.264 (a 16-byte header whose first
// big-endian word is the frame length, capped at 64 MiB); a length of 1024 makes a 1040-byte body.
// FALSE for any other encoding leaves the rectangle to libvncclient.
rfbBool HandleEncoding(rfbClient* c, rfbFramebufferUpdateRectHeader* rect) {
    ClientLog& log = StateOf(c)->log;
    ReceivedRect received = Received(rect);
    const int32_t enc = received.encoding;
    if (enc == kRle) {
        if (!rle_decode_rfb_rectangle(c, rect)) return FALSE;
    } else if (enc == kContextInfo) {
        if (!ReadBody(c, 20, &received)) return FALSE;
    } else if (enc == kH264) {
        // Frame length, flags, width, height, then the frame.
        if (!ReadBody(c, 16, &received)) return FALSE;
        const uint32_t length = BigEndian32(received.body.data());
        if (length > (64u << 20)) return FALSE;
        received.body.resize(16 + length);
        if (length && !ReadFromRFBServer(c, reinterpret_cast<char*>(&received.body[16]), length))
            return FALSE;
    } else {
        return FALSE;
    }
    log.rectangle_encodings.push_back(enc);
    log.rects.push_back(std::move(received));
    // GotPixels reads this to skip the area report that follows this rectangle.
    StateOf(c)->ours_reported = true;
    return TRUE;
}

rfbBool HandleMessage(rfbClient* c, rfbServerToClientMsg* msg) {
    // Only message type 128 is taken; the entry keeps the type, the subtype and the 16-bit length,
    // so it is 4 + length bytes long.
    if (msg->type != 128) return FALSE;
    uint8_t head[3];
    if (!ReadFromRFBServer(c, reinterpret_cast<char*>(head), 3)) return FALSE;
    uint16_t length = uint16_t(head[1] << 8 | head[2]);
    std::vector<uint8_t> m = {128, head[0], head[1], head[2]};
    m.resize(4 + length);
    if (length && !ReadFromRFBServer(c, reinterpret_cast<char*>(m.data() + 4), length))
        return FALSE;
    StateOf(c)->log.extension_messages.push_back(m);
    return TRUE;
}

// A list ended by 0; ConnectClient points the extension at offered instead.
int no_encodings[] = {0};
std::vector<int> offered;
rfbClientProtocolExtension extension = {no_encodings, HandleEncoding, HandleMessage,
                                        nullptr,      nullptr,        nullptr};

void Finished(rfbClient* c) {
    StateOf(c)->log.updates_finished++;
}

void GotPixels(rfbClient* c, int x, int y, int w, int h) {
    ClientState* s = StateOf(c);
    // Any report that does not follow one of the extension's rectangles is logged as RAW.
    if (s->ours_reported) {
        s->ours_reported = false;
        return;
    }
    s->log.rects.push_back(
        {uint16_t(x), uint16_t(y), uint16_t(w), uint16_t(h), rfbEncodingRaw, {}});
}

// The client's display configuration (MirrorLink extension type 2, 22 bytes of payload).
std::vector<uint8_t> DisplayConfiguration(uint16_t width, uint16_t height) {
    return {1,
            0,
            0,
            0,
            uint8_t(width >> 8),
            uint8_t(width),
            uint8_t(height >> 8),
            uint8_t(height),
            0,
            160,
            0,
            90,
            0,
            60,
            0,
            0,
            0,
            1,
            0,
            0,
            0,
            1};
}

// Called after ServerInit and at every DesktopSize (which it records).
rfbBool AllocateFrameBuffer(rfbClient* c) {
    ClientState* s = StateOf(c);
    // The first call sends the display configuration when a display width is set and uses that
    // size; later calls come from a DesktopSize and log it as a rectangle.
    if (!s->allocated_once) {
        s->allocated_once = true;
        if (s->options.display_width) {
            SendExtension(
                c, 2, DisplayConfiguration(s->options.display_width, s->options.display_height));
            c->width = s->options.display_width;
            c->height = s->options.display_height;
        }
    } else {
        s->log.rects.push_back({0, 0, uint16_t(c->width), uint16_t(c->height), kDesktopSize, {}});
    }
    // The old buffer is replaced by a zeroed one of the current size.
    free(c->frameBuffer);
    c->frameBuffer =
        static_cast<uint8_t*>(calloc(size_t(c->width) * c->height, c->format.bitsPerPixel / 8));
    return c->frameBuffer != nullptr;
}

}  // namespace

ClientLog& Log(rfbClient* c) {
    return StateOf(c)->log;
}
void ResetLog(rfbClient* c) {
    StateOf(c)->log = ClientLog();
}

void Disconnect(rfbClient* c) {
    if (!c) return;
    // The ClientState is freed before rfbClientCleanup, which does not know about it.
    delete StateOf(c);
    free(c->frameBuffer);
    c->frameBuffer = nullptr;
    rfbClientCleanup(c);
}

void SendExtension(rfbClient* c, uint8_t type, const std::vector<uint8_t>& payload) {
    // Type 128, the subtype, then the big-endian payload length: a 22-byte payload of type 2
    // starts 128, 2, 0, 22.
    std::vector<uint8_t> m = {128, type, uint8_t(payload.size() >> 8), uint8_t(payload.size())};
    m.insert(m.end(), payload.begin(), payload.end());
    WriteToRFBServer(c, reinterpret_cast<const char*>(m.data()), int(m.size()));
}

void StopAutomaticRequests(rfbClient* c) {
    // With this bit cleared libvncclient stops asking for updates on its own, so only
    // RequestUpdate asks.
    c->supportedMessages.client2server[rfbFramebufferUpdateRequest / 8] &=
        uint8_t(~(1u << (rfbFramebufferUpdateRequest % 8)));
}

void RequestUpdate(rfbClient* c, uint16_t x, uint16_t y, uint16_t w, uint16_t h, bool incremental) {
    const std::string m = UpdateRequest(incremental, x, y, w, h);
    WriteToRFBServer(c, m.data(), int(m.size()));
}

rfbClient* ConnectClient(uint16_t port, const ClientOptions& options) {
    // The extension list is process-wide; what it offers is read while the client starts.
    static bool registered = false;
    // Registered once per process; what it offers is rebuilt on every call from options.
    if (!registered) rfbClientRegisterExtension(&extension);
    registered = true;
    offered.assign(options.extension_encodings.begin(), options.extension_encodings.end());
    offered.push_back(0);
    // The extension keeps a pointer into offered, so offered must not change until rfbInitClient
    // has read it.
    extension.encodings = offered.data();
    // The server may not listen yet: up to 10 s on a loaded machine. A server that takes the
    // connection but never answers fails the client at its read limit.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up) {
        rfbClient* c = rfbGetClient(8, 3, 4);
        c->readTimeout = 5;  // seconds
        free(c->serverHost);
        c->serverHost = strdup("127.0.0.1");
        c->serverPort = port;
        c->appData.encodingsString = options.encodings;
        c->FinishedFrameBufferUpdate = Finished;
        c->GotFrameBufferUpdate = GotPixels;
        c->MallocFrameBuffer = AllocateFrameBuffer;
        auto* state = new ClientState();
        state->options = options;
        rfbClientSetClientData(c, &tag, state);
        if (rfbInitClient(c, nullptr, nullptr)) return c;  // frees c on failure
        // rfbInitClient has already freed c, so only the state is released here before the next
        // attempt.
        delete state;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

}  // namespace vdsrv_test
