// The numbers of the RFB 3.8 and MirrorLink wire that the server speaks: message types,
// encodings and pseudo-encodings, security values and extension message types. Every file
// takes them from here.
#pragma once

#include <cstdint>

namespace vdsrv {

// Client-to-server message types.
enum ClientMessageType : uint8_t {
    kSetPixelFormat = 0,
    kSetEncodings = 2,
    kUpdateRequest = 3,
    kKeyEvent = 4,
    kPointerEvent = 5,
    kCutText = 6,
};

// Server-to-client message types.
constexpr uint8_t kFramebufferUpdate = 0;

// A MirrorLink extension message, in both directions: type, extension type, payload.
constexpr uint8_t kExtensionMessage = 128;

// Encodings and pseudo-encodings (rectangle headers and SetEncodings).
constexpr int32_t kEncodingRaw = 0;
constexpr int32_t kEncodingRle = -525;
constexpr int32_t kEncodingContextInfo = -524;
constexpr int32_t kEncodingMirrorLink = -523;
constexpr int32_t kEncodingHsvl = -540;
constexpr int32_t kEncodingDesktopSize = -223;
constexpr int32_t kEncodingH264 = 0x48323634;  // "H264"

// The flags word of an H.264 rectangle: the frame goes on from the client's last one, or
// starts the stream afresh (an IDR frame, the answer to a request that is not incremental).
constexpr uint32_t kH264FrameContinues = 0;
constexpr uint32_t kH264FrameStartsAfresh = 2;

// Security: the one type offered, and the SecurityResult words.
constexpr uint8_t kSecurityNone = 1;
constexpr uint32_t kSecurityResultOk = 0;
constexpr uint32_t kSecurityResultFailed = 1;

// MirrorLink extension message types.
enum ExtensionType : uint8_t {
    kExtByeBye = 0,
    kExtServerDisplayConfig = 1,
    kExtClientDisplayConfig = 2,
    kExtServerEventConfig = 3,
    kExtClientEventConfig = 4,
    kExtEventMapping = 5,
    kExtEventMappingRequest = 6,
    kExtKeyEventListing = 7,
    kExtKeyEventListingRequest = 8,
    kExtVirtualKeyboardTrigger = 10,
    kExtDeviceStatus = 11,
    kExtDeviceStatusRequest = 12,
    kExtFbBlocking = 16,
    kExtAudioBlocking = 18,
    kExtTouchEvent = 20,
    kExtFbAltTextRequest = 22,
};

}  // namespace vdsrv
