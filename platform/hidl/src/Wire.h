// Messages between processes. Every message is a MessageHeader followed by bodySize bytes;
// fdCount descriptors travel with the header (SCM_RIGHTS).
//
// A connection starts with HELLO from the connecting side: kind (kCallConnection or
// kControlConnection in `code`), the sender's pid (`arg`) and token (`arg2`).
//   call connection:    TRANSACTION (target object, code, flags, body = flattened parcel),
//                       answered by REPLY unless one-way: `code` OK with the reply parcel as
//                       body, or an error status with no body.
//   control connection: ACQUIRE_FOR (the sender passed a reference to `target` on to the
//                       process arg/arg2, `code` times) and RELEASE (the sender dropped
//                       `code` references to `target`). Never answered. Its end tells each
//                       side that the other process is gone.
#pragma once

#include <cstddef>
#include <cstdint>

namespace android {
namespace hardware {
namespace details {

constexpr uint32_t kMessageMagic = 0x31425748;  // "HWB1"

enum MessageType : uint16_t {
    kHello = 1,
    kTransaction = 2,
    kReply = 3,
    kAcquireFor = 4,
    kRelease = 5,
};

enum ConnectionKind : uint32_t {
    kCallConnection = 1,
    kControlConnection = 2,
};

struct MessageHeader {
    uint32_t magic;
    uint16_t type;
    uint16_t reserved;
    uint32_t code;
    uint32_t flags;
    uint64_t target;
    uint64_t arg;
    uint64_t arg2;
    uint32_t bodySize;
    uint32_t fdCount;
};
static_assert(sizeof(MessageHeader) == 48, "message header layout");

// The object id of the service manager's root object.
constexpr uint64_t kContextObjectId = 0;
// The token of the service manager's endpoint (its socket has a fixed name).
constexpr uint64_t kContextToken = 0;

}  // namespace details
}  // namespace hardware
}  // namespace android
