// Updates per second and bytes per frame of an animated 800x480 picture at 32 bits a pixel,
// served by libvdsrv and by Debian's libvncserver to the same libvncclient viewer with a
// fixed encoding list: RAW, and run-length (our RLE against libvncserver's ZRLE, the nearest
// run-length encoding libvncserver serves). Each update answers one incremental request
// after the picture moved. Prints the ratios at the end.
#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <rfb/rfb.h>
#include <rfb/rfbclient.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/loopback.h"
#include "rle/rfb_client.h"
#include "vdsrv/vdsrv.h"

namespace {

constexpr int kWidth = 800, kHeight = 480, kFrames = 120;

struct Figures {
    double updates_per_second = 0;
    double bytes_per_frame = 0;
};
std::map<std::string, Figures> results;

// The picture of frame k: colour bars, a square that moves and a scrolling band at the bottom.
void Render(uint32_t k, uint32_t* out) {
    const uint32_t bars[8] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00,
                              0xFF00FF, 0x0000FF, 0xFF0000, 0x202020};
    uint32_t sx = (k * 12) % (kWidth - 80), sy = 100;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t v = bars[x * 8 / kWidth];
            if (y >= 400) v = ((x + k * 4) / 20 % 2) ? 0x404040 : 0xC0C0C0;
            if (uint32_t(x) >= sx && uint32_t(x) < sx + 80 && uint32_t(y) >= sy &&
                uint32_t(y) < sy + 80)
                v = 0x10E0F0;
            out[y * kWidth + x] = v;
        }
    }
}

uint64_t BytesReceived(int fd) {
    tcp_info info{};
    socklen_t n = sizeof info;
    getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &n);
    return info.tcpi_bytes_received;
}

// --- the client ---
int finished = 0;
int rle_encodings[] = {RLE_RFB_ENCODING, 0};
int no_encodings[] = {0};

rfbClientProtocolExtension extension = {
    no_encodings, rle_decode_rfb_rectangle, nullptr, nullptr, nullptr, nullptr};
void Finished(rfbClient*) {
    ++finished;
}

// Connects, waits for the first whole frame, then times kFrames incremental updates, calling
// advance(k) before asking for frame k.
template <typename Advance>
Figures Measure(uint16_t port, const char* encodings, bool offer_rle, Advance advance) {
    static bool registered = false;
    if (!registered) rfbClientRegisterExtension(&extension);
    registered = true;
    extension.encodings = offer_rle ? rle_encodings : no_encodings;
    rfbClient* c = nullptr;
    for (int i = 0; i < 300 && !c; ++i) {
        c = rfbGetClient(8, 3, 4);
        free(c->serverHost);
        c->serverHost = strdup("127.0.0.1");
        c->serverPort = port;
        c->appData.encodingsString = encodings;
        c->FinishedFrameBufferUpdate = Finished;
        if (!rfbInitClient(c, nullptr, nullptr)) {
            c = nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    Figures f;
    if (!c) return f;
    auto pump_until = [&](int target) {
        while (finished < target) {
            if (WaitForMessage(c, 2000000) <= 0 || !HandleRFBServerMessage(c)) return false;
        }
        return true;
    };
    finished = 0;
    bool ok = pump_until(1);
    const uint64_t bytes_before = BytesReceived(c->sock);
    auto start = std::chrono::steady_clock::now();
    for (int k = 1; ok && k <= kFrames; ++k) {
        advance(uint32_t(k));
        SendFramebufferUpdateRequest(c, 0, 0, kWidth, kHeight, TRUE);
        ok = pump_until(1 + k);
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ok) {
        f.updates_per_second = kFrames / seconds;
        f.bytes_per_frame = double(BytesReceived(c->sock) - bytes_before) / kFrames;
    }
    free(c->frameBuffer);
    c->frameBuffer = nullptr;
    rfbClientCleanup(c);
    return f;
}

// --- libvdsrv ---
std::atomic<uint32_t> our_frame{0};
std::vector<uint32_t> our_pixels(kWidth* kHeight);

uint32_t OurCallback(uint32_t code, uint32_t, void* data) {
    if (code == VDSRV_EVENT_FB_DATA) {
        auto* r = static_cast<FbDataRequest*>(data);
        Render(our_frame, our_pixels.data());
        *r->address = our_pixels.data();
    }
    return 0;
}

Figures RunOurs(bool rle) {
    our_frame = 0;
    VncDisplayConfig config{};
    config.width = kWidth;
    config.height = kHeight;
    config.pixel_format = VDSRV_PIXEL_FORMAT_32BPP;
    config.incremental = 1;
    config.rle = 1;
    VncHandle* h = nullptr;
    vdsrv_initialize_handler(&h);
    uint16_t port = platform::FreePort();
    auto opened = std::async(std::launch::async, [&] {
        int32_t fd;
        uint32_t rc = vdsrv_open_session(port, "127.0.0.1", &fd, OurCallback, h, &config);
        if (rc == VDSRV_OK) vdsrv_start_session(h);
        return rc;
    });
    Figures f = Measure(port, "raw", rle, [](uint32_t k) { our_frame = k; });
    opened.wait();
    vdsrv_close_session(h, 0);
    return f;
}

// --- libvncserver ---
Figures RunLibvncserver(const char* encoding) {
    rfbLogEnable(0);
    rfbScreenInfoPtr s = rfbGetScreen(nullptr, nullptr, kWidth, kHeight, 8, 3, 4);
    std::vector<uint32_t> fb(kWidth * kHeight);
    Render(0, fb.data());
    s->frameBuffer = reinterpret_cast<char*>(fb.data());
    s->port = platform::FreePort();
    s->ipv6port = 0;
    s->listenInterface = htonl(INADDR_LOOPBACK);
    s->autoPort = FALSE;
    rfbInitServer(s);
    rfbRunEventLoop(s, 1000, TRUE);
    Figures f = Measure(uint16_t(s->port), encoding, false, [&](uint32_t k) {
        Render(k, fb.data());
        // Only what changed is marked: the square's old and new places and the band.
        int px = int(((k - 1) * 12) % (kWidth - 80)), nx = int((k * 12) % (kWidth - 80));
        rfbMarkRectAsModified(s, std::min(px, nx), 100, std::max(px, nx) + 80, 180);
        rfbMarkRectAsModified(s, 0, 400, kWidth, kHeight);
    });
    rfbShutdownServer(s, TRUE);
    rfbScreenCleanup(s);
    return f;
}

// Each run serves and views in a child process of its own: libvncserver and libvncclient
// keep process-wide state, and a second server in one process was seen not to answer.
template <typename Run>
Figures InChild(Run run) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return Figures();
    pid_t pid = fork();
    if (pid == 0) {
        Figures f = run();
        ssize_t written = write(pipe_fds[1], &f, sizeof f);
        _exit(written == sizeof f ? 0 : 1);
    }
    close(pipe_fds[1]);
    Figures f;
    if (pid < 0 || read(pipe_fds[0], &f, sizeof f) != sizeof f) f = Figures();
    close(pipe_fds[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    return f;
}

void Report(benchmark::State& state, const std::string& name, const Figures& f) {
    results[name] = f;
    state.counters["updates/s"] = f.updates_per_second;
    state.counters["bytes/frame"] = f.bytes_per_frame;
}

void BM_libvdsrv_raw(benchmark::State& s) {
    for (auto _ : s) Report(s, "libvdsrv RAW", InChild([] { return RunOurs(false); }));
}
void BM_libvdsrv_rle(benchmark::State& s) {
    for (auto _ : s) Report(s, "libvdsrv RLE", InChild([] { return RunOurs(true); }));
}
void BM_libvncserver_raw(benchmark::State& s) {
    for (auto _ : s) Report(s, "libvncserver RAW", InChild([] { return RunLibvncserver("raw"); }));
}
void BM_libvncserver_zrle(benchmark::State& s) {
    for (auto _ : s)
        Report(s, "libvncserver ZRLE", InChild([] { return RunLibvncserver("zrle"); }));
}
BENCHMARK(BM_libvncserver_raw)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libvncserver_zrle)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libvdsrv_raw)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_libvdsrv_rle)->Iterations(1)->Unit(benchmark::kMillisecond);

void PrintRatio(const char* ours, const char* theirs) {
    const Figures& a = results[ours];
    const Figures& b = results[theirs];
    if (b.updates_per_second <= 0 || b.bytes_per_frame <= 0) {
        printf("%s / %s: no figures (a run failed)\n", ours, theirs);
        return;
    }
    printf("%-13s / %-17s  updates/s %7.1f / %7.1f = %5.2fx   bytes/frame %8.0f / %8.0f = %5.2fx\n",
           ours, theirs, a.updates_per_second, b.updates_per_second,
           a.updates_per_second / b.updates_per_second, a.bytes_per_frame, b.bytes_per_frame,
           a.bytes_per_frame / b.bytes_per_frame);
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printf("\n%d incremental updates of an animated %dx%d picture, 32 bits a pixel:\n", kFrames,
           kWidth, kHeight);
    PrintRatio("libvdsrv RAW", "libvncserver RAW");
    PrintRatio("libvdsrv RLE", "libvncserver ZRLE");
    // libvncclient asks again right after each update, before the picture moves: libvncserver
    // keeps that request until a change is marked, libvdsrv looks at the frame again every 30 ms.
    printf(
        "(an unchanged incremental request: libvdsrv asks the host again every 30 ms, "
        "libvncserver answers when a change is marked)\n");
    benchmark::Shutdown();
    return 0;
}
