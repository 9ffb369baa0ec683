// vnc_demo_server PORT: serves one session of an animated 800x480 test picture through
// libvdsrv (32 bits a pixel, incremental RLE updates) and exits when the client leaves.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "vdsrv/vdsrv.h"

namespace {

std::vector<uint32_t> frame;
uint32_t tick = 0;
std::atomic<bool> ended{false};

// Colour bars with a bright square that moves a little on every update.
void Draw(uint32_t width, uint32_t height, bool big_endian_rgb565) {
    (void)big_endian_rgb565;
    frame.resize(size_t(width) * height);
    const uint32_t bars[8] = {0xFFFFFF, 0x00FFFF, 0xFFFF00, 0x00FF00,
                              0xFF00FF, 0x0000FF, 0xFF0000, 0x202020};
    uint32_t sx = (tick * 12) % (width - 80), sy = 200 + (tick * 5) % (height - 280);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t v = bars[x * 8 / width];
            if (y > height * 3 / 4) v = ((x + tick * 4) / 20 % 2) ? 0x404040 : 0xC0C0C0;
            if (x >= sx && x < sx + 80 && y >= sy && y < sy + 80) v = 0x10E0F0;
            frame[size_t(y) * width + x] = v;  // the client's 32-bit layout: R low, B high
        }
    }
    ++tick;
}

uint32_t Callback(uint32_t code, uint32_t, void* data) {
    if (code == VDSRV_EVENT_FB_DATA) {
        auto* r = static_cast<FbDataRequest*>(data);
        Draw(r->width, r->height, false);
        *r->address = frame.data();
    } else if (code == VDSRV_EVENT_SESSION_ENDED) {
        ended = true;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    VncDisplayConfig config{};
    config.width = 800;
    config.height = 480;
    config.pixel_format = VDSRV_PIXEL_FORMAT_32BPP;
    config.incremental = 1;
    config.rle = 1;
    VncHandle* handle = nullptr;
    if (vdsrv_initialize_handler(&handle) != VDSRV_OK) return 1;
    int32_t fd = -1;
    uint32_t rc =
        vdsrv_open_session(uint32_t(atoi(argv[1])), "127.0.0.1", &fd, Callback, handle, &config);
    if (rc != VDSRV_OK) {
        fprintf(stderr, "open failed: %#x\n", rc);
        vdsrv_close_session(handle, 0);
        return 1;
    }
    vdsrv_start_session(handle);
    while (!ended) usleep(10000);
    vdsrv_close_session(handle, 0);
    printf("served %u frames\n", tick);
    return 0;
}
