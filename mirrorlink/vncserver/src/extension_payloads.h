// The payloads of the MirrorLink extension messages a client sends: the least each type
// must carry, and the parsing of the device status word. Pure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wire_codes.h"

namespace vdsrv {

// The fewest payload bytes a message of this type is handled with; shorter ones are
// dropped. Types the server does not handle give 0.
size_t MinimumPayload(uint8_t type);

constexpr size_t kTouchEventSize = 6;
// Touch events a payload of kept bytes really holds, whatever its count byte says.
size_t TouchEventsHeld(uint8_t announced, size_t kept);

// A device status item's values (0: not given).
constexpr uint8_t kStatusDisabled = 2;
constexpr uint8_t kStatusEnabled = 3;

// The Framebuffer Blocking Notification reason that marks the UI not visible.
constexpr uint16_t kBlockingUiNotVisible = 0x0200;

// The device status record; each field a 2-bit value (kStatusDisabled, kStatusEnabled)
// except the rotation (3 bits) and orientation (2 bits).
struct DeviceStatus {
    uint8_t key_lock, valid, device_lock, screen_saver, night_mode, voice_input, microphone,
        drive_mode, rotation, orientation;
};
static_assert(sizeof(DeviceStatus) == 10, "device status record is 10 bytes");

DeviceStatus SplitDeviceStatus(uint32_t word);
uint32_t DeviceStatusWord(const DeviceStatus& status);

}  // namespace vdsrv
