#include "test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "rle/rle.h"

namespace vdsrv_test {

App& TheApp() {
    static App app;
    return app;
}

uint32_t PatternPixel(uint32_t g, uint32_t x, uint32_t y, uint32_t bpp) {
    uint32_t v = (x * 7 + y * 13 + g * 101) ^ (x / 16 * 0x10101);
    return bpp == 2 ? (v & 0xFFFF) : (v & 0xFFFFFF);
}

namespace {

uint32_t SessionCallback(uint32_t code, uint32_t length, void* data) {
    App& app = TheApp();
    {
        std::lock_guard<std::mutex> g(app.lock);
        app.events.push_back(code);
    }
    switch (code) {
        case VDSRV_EVENT_FB_DATA: {
            auto* r = static_cast<FbDataRequest*>(data);
            uint32_t bpp = r->pixel_format == VDSRV_PIXEL_FORMAT_RGB565 ? 2 : 4;
            std::lock_guard<std::mutex> g(app.lock);
            app.pixels.resize(size_t(r->width) * r->height * bpp);
            for (uint32_t y = 0; y < r->height; ++y) {
                for (uint32_t x = 0; x < r->width; ++x) {
                    uint32_t v = PatternPixel(app.generation, r->x + x, r->y + y, bpp);
                    memcpy(&app.pixels[(size_t(y) * r->width + x) * bpp], &v, bpp);
                }
            }
            *r->address = app.pixels.data();
            break;
        }
        case VDSRV_EVENT_KEY: {
            auto* k = static_cast<VncKeyEvent*>(data);
            std::lock_guard<std::mutex> g(app.lock);
            app.keys.push_back(k->key);
            break;
        }
        case VDSRV_EVENT_H264_OPEN: {
            // This application has no H.264 encoder: the session falls back to RLE or RAW.
            auto* r = static_cast<H264ControlRecord*>(data);
            *r->success = app.h264 ? 1 : 0;
            break;
        }
        case VDSRV_EVENT_SESSION_ENDED:
            if (app.close_in_ended_callback) {
                vdsrv_close_session(app.handle, 0);
                app.handle = nullptr;
            }
            app.ended = 1;
            break;
        default:
            break;
    }
    (void)length;
    return 0;
}

}  // namespace

uint16_t FreePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

ServerSession::ServerSession(const VncDisplayConfig* config) : has_config_(config != nullptr) {
    if (config) config_ = *config;
    signal(SIGPIPE, SIG_IGN);
    App& app = TheApp();
    app.ended = 0;
    app.close_in_ended_callback = false;
    app.events.clear();
    app.keys.clear();
    app.generation = 0;
    port_ = FreePort();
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
            if (!(rc == VDSRV_SOCKET_FAILED && fd == -1) || attempt == 20) {
                if (rc == VDSRV_OK) vdsrv_start_session(a.handle);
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
    if (closed_) return;
    closed_ = true;
    result();
    if (TheApp().handle) vdsrv_close_session(TheApp().handle, reset);
    TheApp().handle = nullptr;
}

ServerSession::~ServerSession() {
    Close();
}

namespace {

int tag;

ClientLog* LogOf(rfbClient* c) {
    auto* log = static_cast<ClientLog*>(rfbClientGetClientData(c, &tag));
    if (!log) {
        log = new ClientLog();
        rfbClientSetClientData(c, &tag, log);
    }
    return log;
}

rfbBool HandleEncoding(rfbClient* c, rfbFramebufferUpdateRectHeader* rect) {
    int32_t enc = static_cast<int32_t>(rect->encoding);
    ClientLog* log = LogOf(c);
    if (enc == -525) {
        uint32_t bpp = c->format.bitsPerPixel / 8;
        uint64_t total = uint64_t(rect->r.w) * rect->r.h, done = 0;
        std::vector<uint8_t> run(128 * 4);
        while (done < total) {
            uint8_t control;
            if (!ReadFromRFBServer(c, reinterpret_cast<char*>(&control), 1)) return FALSE;
            uint32_t pixels;
            uint32_t n = rle_run_bytes(control, bpp, &pixels);
            if (!ReadFromRFBServer(c, reinterpret_cast<char*>(run.data()), n)) return FALSE;
            for (uint32_t k = 0; k < pixels && done < total; ++k, ++done) {
                uint32_t x = rect->r.x + done % rect->r.w, y = rect->r.y + done / rect->r.w;
                if (x < uint32_t(c->width) && y < uint32_t(c->height))
                    memcpy(c->frameBuffer + (size_t(y) * c->width + x) * bpp,
                           run.data() + ((control & 0x80) ? 0 : k * bpp), bpp);
            }
        }
        log->rectangle_encodings.push_back(enc);
        return TRUE;
    }
    if (enc == -524) {
        char body[20];
        if (!ReadFromRFBServer(c, body, sizeof body)) return FALSE;
        log->rectangle_encodings.push_back(enc);
        return TRUE;
    }
    if (enc == 0x48323634) {
        std::vector<uint8_t> h(16);
        if (!ReadFromRFBServer(c, reinterpret_cast<char*>(h.data()), 16)) return FALSE;
        uint32_t length = uint32_t(h[0]) << 24 | h[1] << 16 | h[2] << 8 | h[3];
        std::vector<char> frame(length);
        if (length && !ReadFromRFBServer(c, frame.data(), length)) return FALSE;
        log->h264_headers.push_back(h);
        log->rectangle_encodings.push_back(enc);
        return TRUE;
    }
    return FALSE;
}

rfbBool HandleMessage(rfbClient* c, rfbServerToClientMsg* msg) {
    if (msg->type != 128) return FALSE;
    uint8_t head[3];
    if (!ReadFromRFBServer(c, reinterpret_cast<char*>(head), 3)) return FALSE;
    uint16_t length = uint16_t(head[1] << 8 | head[2]);
    std::vector<uint8_t> m = {128, head[0], head[1], head[2]};
    m.resize(4 + length);
    if (length && !ReadFromRFBServer(c, reinterpret_cast<char*>(m.data() + 4), length))
        return FALSE;
    LogOf(c)->extension_messages.push_back(m);
    return TRUE;
}

int our_encodings[] = {-525, -524, 0x48323634, 0};
int no_encodings[] = {0};
rfbClientProtocolExtension extension = {no_encodings, HandleEncoding, HandleMessage,
                                        nullptr,      nullptr,        nullptr};

void Finished(rfbClient* c) {
    LogOf(c)->updates_finished++;
}

}  // namespace

ClientLog& Log(rfbClient* c) {
    return *LogOf(c);
}
void ResetLog(rfbClient* c) {
    *LogOf(c) = ClientLog();
}

void Disconnect(rfbClient* c) {
    if (!c) return;
    delete LogOf(c);
    free(c->frameBuffer);
    c->frameBuffer = nullptr;
    rfbClientCleanup(c);
}

rfbClient* ConnectClient(uint16_t port, const char* encodings, bool offer_our_encodings) {
    // The extension list is process-wide; what it offers is read while the client starts.
    static bool registered = false;
    if (!registered) rfbClientRegisterExtension(&extension);
    registered = true;
    extension.encodings = offer_our_encodings ? our_encodings : no_encodings;
    for (int attempt = 0; attempt < 200; ++attempt) {
        rfbClient* c = rfbGetClient(8, 3, 4);
        free(c->serverHost);
        c->serverHost = strdup("127.0.0.1");
        c->serverPort = port;
        c->appData.encodingsString = encodings;
        c->FinishedFrameBufferUpdate = Finished;
        if (rfbInitClient(c, nullptr, nullptr)) return c;  // frees c on failure
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return nullptr;
}

}  // namespace vdsrv_test
