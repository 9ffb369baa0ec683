// The handshake states of a session, as pure functions: what the server sends in each and
// how it judges what the client answered. The session (session.cpp) moves the bytes.
#pragma once

#include "vdsrv/vdsrv.h"
#include "wire.h"
#include "wire_codes.h"

namespace vdsrv {

constexpr size_t kVersionSize = 12;

// "RFB 003.008\n".
Bytes ProtocolVersion();
// Only the last digits of the major (byte 6) and minor (byte 10) numbers count: 3.3, 3.7
// and 3.8 are accepted, and the session goes on with the 3.8 exchanges whatever was sent.
bool ClientVersionAccepted(const uint8_t version[kVersionSize]);
// No security types, reason "Invalid Version".
Bytes InvalidVersionFailure();
// One security type: None.
Bytes SecurityTypes();
// SecurityResult failed, reason "Unsupported security type".
Bytes SecurityTypeFailure();
Bytes SecurityResultOk();

// The codes a session can serve; any other is refused before the server listens.
bool PixelFormatSupported(uint32_t code);
// A portrait size is turned to landscape. Without a caller's configuration (the
// application filled cfg through callback 133), the defaults fill what is 0: 800 x 480,
// RGB 565, incremental with RLE. Returns true when the size was swapped.
bool SettleDisplayConfig(VncDisplayConfig* cfg, bool from_caller);
VncPixelFormat ServerPixelFormat(uint32_t code);
// ServerInit: size, pixel format and the desktop name.
Bytes ServerInit(uint16_t width, uint16_t height, const VncPixelFormat& format);
extern const char kDesktopName[];

}  // namespace vdsrv
