/*
 * Builds the bytes the server sends in the RFB version, security and init exchanges, and judges
 * the client's version reply; no function touches a socket, so the caller writes each result.
 */
#include "handshake.h"

#include <cstdio>
#include <utility>

namespace vdsrv {

const char kDesktopName[] = "ZEV VNC Server";

namespace {
void PutReason(Bytes* out, const char* text) {
    size_t n = strlen(text);
    PutU32(out, static_cast<uint32_t>(n));
    PutBytes(out, text, n);
}
}  // namespace

Bytes ProtocolVersion() {
    // One byte more than the 12 version characters, for snprintf's terminating NUL, which the
    // returned bytes leave out.
    char text[kVersionSize + 1];
    snprintf(text, sizeof text, "RFB %03d.%03d\n", 3, 8);
    return Bytes(text, text + kVersionSize);
}

bool ClientVersionAccepted(const uint8_t version[kVersionSize]) {
    // Example: "RFB 003.007\n" has '3' at byte 6 and '7' at byte 10 and is accepted; "RFB
    // 004.003\n" fails on byte 6.
    uint8_t minor = version[10];
    return version[6] == '3' && (minor == '3' || minor == '7' || minor == '8');
}

Bytes InvalidVersionFailure() {
    // The leading 0 is a count of no security types, which comes before the length-prefixed
    // reason.
    Bytes out{0};
    PutReason(&out, "Invalid Version");
    return out;
}

Bytes SecurityTypes() {
    return {1, kSecurityNone};
}

Bytes SecurityTypeFailure() {
    Bytes out;
    PutU32(&out, kSecurityResultFailed);
    PutReason(&out, "Unsupported security type");
    return out;
}

Bytes SecurityResultOk() {
    Bytes out;
    PutU32(&out, kSecurityResultOk);
    return out;
}

bool PixelFormatSupported(uint32_t code) {
    return code == VDSRV_PIXEL_FORMAT_32BPP || code == VDSRV_PIXEL_FORMAT_RGB565;
}

bool SettleDisplayConfig(VncDisplayConfig* cfg, bool from_caller) {
    if (!from_caller) {
        if (cfg->width == 0) cfg->width = 800;
        if (cfg->height == 0) cfg->height = 480;
        if (cfg->pixel_format == 0) cfg->pixel_format = VDSRV_PIXEL_FORMAT_RGB565;
        // Width, height and format keep any non-zero value, but incremental and RLE are set to 1
        // unconditionally on this path.
        cfg->incremental = 1;
        cfg->rle = 1;
    }
    // A square size counts as landscape: 480 x 480 stays and returns false, while 480 x 800
    // becomes 800 x 480 and returns true.
    if (cfg->width >= cfg->height) return false;
    std::swap(cfg->width, cfg->height);
    return true;
}

VncPixelFormat ServerPixelFormat(uint32_t code) {
    if (code == VDSRV_PIXEL_FORMAT_32BPP) return {32, 32, 255, 255, 255, 16, 8, 0, 1, 1};
    return {16, 16, 31, 63, 31, 11, 5, 0, 1, 1};
}

Bytes ServerInit(uint16_t width, uint16_t height, const VncPixelFormat& f) {
    Bytes out;
    PutU16(&out, width);
    PutU16(&out, height);
    PutU8(&out, f.bits_per_pixel);
    PutU8(&out, f.depth);
    PutU8(&out, f.big_endian);
    PutU8(&out, f.true_colour);
    PutU16(&out, f.red_max);
    PutU16(&out, f.green_max);
    PutU16(&out, f.blue_max);
    PutU8(&out, f.red_shift);
    PutU8(&out, f.green_shift);
    PutU8(&out, f.blue_shift);
    // Three zero padding bytes end the pixel format; the name then goes as a 32-bit length and its
    // characters, with no NUL.
    PutBytes(&out, "\0\0\0", 3);
    PutU32(&out, static_cast<uint32_t>(strlen(kDesktopName)));
    PutBytes(&out, kDesktopName, strlen(kDesktopName));
    return out;
}

}  // namespace vdsrv
