// The flattened form of a parcel, as it travels between processes:
//
//   ParcelHeader
//   scalar stream             dataSize bytes, padded to 8
//   BufferRecord x bufferCount
//   binder record x binderCount (Parcel::kBinderRecordSize bytes each, see BinderCodec)
//   buffer contents           each padded to 8, in buffer order
//
// File descriptors travel beside the bytes (SCM_RIGHTS), fdCount of them. Objects in the
// scalar stream are 8-byte markers {tag, index}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace android {
namespace hardware {
namespace details {

constexpr uint32_t kTagBuffer = 0x52465542;  // "BUFR"
constexpr uint32_t kTagBinder = 0x52444e42;  // "BNDR"
constexpr uint32_t kTagHandle = 0x4c444e48;  // "HNDL"

constexpr uint32_t kBufferNull = 1;

struct ParcelHeader {
    uint32_t dataSize;
    uint32_t bufferCount;
    uint32_t binderCount;
    uint32_t fdCount;
};
static_assert(sizeof(ParcelHeader) == 16, "header layout");

struct BufferRecord {
    uint64_t length;
    uint32_t parent;  // Parcel::kNoParent for a top-level buffer
    uint32_t flags;   // kBufferNull
    uint64_t parentOffset;
};
static_assert(sizeof(BufferRecord) == 24, "record layout");

constexpr size_t align4(size_t n) {
    return (n + 3) & ~static_cast<size_t>(3);
}
constexpr size_t align8(size_t n) {
    return (n + 7) & ~static_cast<size_t>(7);
}

// A bounded cursor over received bytes: never reads past the end.
class WireReader {
  public:
    WireReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool take(void* out, size_t len) {
        const uint8_t* p = skip(len);
        if (p == nullptr) return false;
        memcpy(out, p, len);
        return true;
    }
    // The current position, then advances by len; null when fewer than len bytes remain.
    const uint8_t* skip(size_t len) {
        if (len > mSize - mPos) return nullptr;
        const uint8_t* p = mData + mPos;
        mPos += len;
        return p;
    }
    size_t position() const { return mPos; }
    size_t remaining() const { return mSize - mPos; }

  private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

}  // namespace details
}  // namespace hardware
}  // namespace android
