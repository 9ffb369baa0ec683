/*
 * Holds the pure helpers the extension handler relies on. They give the least payload each message
 * type needs, cap a touch count to the bytes actually kept, and convert the 32-bit device status
 * word to and from its per-item record.
 */
#include "extension_payloads.h"

namespace vdsrv {

// Each minimum is one past the last payload byte its handler reads: the framebuffer blocking
// handler reads up to offset 13, so 14.
size_t MinimumPayload(uint8_t type) {
    switch (type) {
        case kExtClientDisplayConfig:
            return 22;
        case kExtClientEventConfig:
            return 28;
        case kExtEventMappingRequest:
            return 8;
        case kExtKeyEventListingRequest:
            return 4;
        case kExtVirtualKeyboardTrigger:
            return 4;
        case kExtDeviceStatusRequest:
            return 4;
        case kExtFbBlocking:
            return 14;
        case kExtAudioBlocking:
            return 6;
        case kExtTouchEvent:
            return 1;
        case kExtFbAltTextRequest:
            return 2;
        default:
            return 0;
    }
}

size_t TouchEventsHeld(uint8_t announced, size_t kept) {
    // A kept length of 0 gives 0 events, so the subtraction never wraps.
    size_t held = kept == 0 ? 0 : (kept - 1) / kTouchEventSize;
    return announced < held ? announced : held;
}

// Each item takes 2 bits at its own offset, rotation takes 3 bits at bit 24, and bits 12 to 15 and
// 18 to 23 are not read. The valid flag stays 0.
DeviceStatus SplitDeviceStatus(uint32_t w) {
    DeviceStatus s{};
    s.key_lock = w & 3;
    s.device_lock = (w >> 2) & 3;
    s.screen_saver = (w >> 4) & 3;
    s.night_mode = (w >> 6) & 3;
    s.voice_input = (w >> 8) & 3;
    s.microphone = (w >> 10) & 3;
    s.drive_mode = (w >> 16) & 3;
    s.rotation = (w >> 24) & 7;
    s.orientation = (w >> 27) & 3;
    return s;
}

// The inverse of SplitDeviceStatus, with valid left out. A microphone of kStatusEnabled (3) alone
// gives 3 << 10 = 0xC00.
uint32_t DeviceStatusWord(const DeviceStatus& s) {
    return uint32_t(s.key_lock & 3) | uint32_t(s.device_lock & 3) << 2 |
           uint32_t(s.screen_saver & 3) << 4 | uint32_t(s.night_mode & 3) << 6 |
           uint32_t(s.voice_input & 3) << 8 | uint32_t(s.microphone & 3) << 10 |
           uint32_t(s.drive_mode & 3) << 16 | uint32_t(s.rotation & 7) << 24 |
           uint32_t(s.orientation & 3) << 27;
}

}  // namespace vdsrv
