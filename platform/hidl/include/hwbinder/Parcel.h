// Parcel: the container of one transaction's data or reply.
//
// A parcel is written in order and read back in the same order. It holds
//   - a stream of scalars (each padded to 4 bytes), strings and object markers;
//   - buffers: writeBuffer() adds a top-level buffer and gives its handle;
//     writeEmbeddedBuffer() adds a child buffer whose address the receiver finds in the
//     parent buffer at parent_offset (that is where a hidl_string or hidl_vec keeps its
//     pointer). Buffers are not copied when written: the memory must stay valid until the
//     parcel has been sent or read;
//   - strong binders and native handles (whose file descriptors travel with the parcel).
//
// Reading is strict and never reads out of bounds: the next object must be of the kind
// asked for, the next buffer must have exactly the expected length, parent and offset,
// embedded buffers arrive with their parent's pointer field already pointing at them, and
// a transaction holds at most kMaxTransactionSize bytes. Anything else gives BAD_VALUE.
// A parcel that was written and is then read (in the same process) is first flattened
// and checked exactly like one received from another process.
//
// The first failed write is remembered (writeError()); the transport refuses to send such
// a parcel, so a half-written reply never reaches a client as a success.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <hidl/NativeHandle.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <vendor_export.h>

namespace android {
namespace hardware {

class IBinder;
class Parcel;

namespace details {
class ParcelWire;
}

// Converts the strong binders of a parcel to and from their form on the wire. The
// transport supplies one that knows the peer; a parcel read in its own process keeps its
// binder objects as they are.
class VENDOR_EXPORT BinderCodec {
  public:
    virtual ~BinderCodec() = default;
    // Writes the wire form of binder (may be null) into out (kBinderRecordSize bytes).
    virtual status_t flattenBinder(const sp<IBinder>& binder, uint8_t* out) = 0;
    // Turns a wire record back into a binder (null allowed); BAD_VALUE for a bad record.
    virtual status_t unflattenBinder(const uint8_t* in, sp<IBinder>* out) = 0;
};

class VENDOR_EXPORT Parcel {
  public:
    // Largest flattened parcel (data, tables and buffers together).
    static constexpr size_t kMaxTransactionSize = 1024 * 1024;
    // Most file descriptors one parcel may carry.
    static constexpr size_t kMaxFds = 64;
    // Size of one binder record on the wire.
    static constexpr size_t kBinderRecordSize = 24;
    // The parent value of a top-level buffer.
    static constexpr size_t kNoParent = 0xffffffffu;

    Parcel();
    ~Parcel();
    Parcel(const Parcel&) = delete;
    Parcel& operator=(const Parcel&) = delete;

    // Empties the parcel for writing again.
    void freeData();

    // The interface token: written first into every transaction, checked by the stub.
    status_t writeInterfaceToken(const char* interface);
    bool enforceInterface(const char* interface) const;

    status_t writeInt8(int8_t val);
    status_t writeUint8(uint8_t val);
    status_t writeInt16(int16_t val);
    status_t writeUint16(uint16_t val);
    status_t writeInt32(int32_t val);
    status_t writeUint32(uint32_t val);
    status_t writeInt64(int64_t val);
    status_t writeUint64(uint64_t val);
    status_t writeFloat(float val);
    status_t writeDouble(double val);
    status_t writeBool(bool val);
    // A zero-terminated string copied into the stream (for tokens and status messages).
    status_t writeCString(const char* str);
    // Raw bytes copied into the stream, padded to 4.
    status_t write(const void* data, size_t len);

    status_t readInt8(int8_t* out) const;
    status_t readUint8(uint8_t* out) const;
    status_t readInt16(int16_t* out) const;
    status_t readUint16(uint16_t* out) const;
    status_t readInt32(int32_t* out) const;
    status_t readUint32(uint32_t* out) const;
    status_t readInt64(int64_t* out) const;
    status_t readUint64(uint64_t* out) const;
    status_t readFloat(float* out) const;
    status_t readDouble(double* out) const;
    status_t readBool(bool* out) const;
    // Points into the parcel; valid while the parcel lives.
    status_t readCString(const char** out) const;
    status_t read(void* out, size_t len) const;

    // Buffers (see above). Handles number the buffers of the parcel from 0.
    status_t writeBuffer(const void* buffer, size_t length, size_t* handle);
    status_t writeEmbeddedBuffer(const void* buffer, size_t length, size_t* handle,
                                 size_t parent_buffer_handle, size_t parent_offset);

    status_t readBuffer(size_t length, size_t* handle, const void** buffer_out) const;
    status_t readNullableBuffer(size_t length, size_t* handle, const void** buffer_out) const;
    status_t readEmbeddedBuffer(size_t length, size_t* handle, size_t parent_buffer_handle,
                                size_t parent_offset, const void** buffer_out) const;
    // As readEmbeddedBuffer, but a null buffer (sent for an empty vector) is accepted and
    // gives *buffer_out == nullptr.
    status_t readNullableEmbeddedBuffer(size_t length, size_t* handle, size_t parent_buffer_handle,
                                        size_t parent_offset, const void** buffer_out) const;

    // Strong binders; null may be written. readStrongBinder refuses null (UNEXPECTED_NULL).
    status_t writeStrongBinder(const sp<IBinder>& val);
    status_t readStrongBinder(sp<IBinder>* val) const;
    status_t readNullableStrongBinder(sp<IBinder>* val) const;

    // Native handles. The writer keeps ownership of its handle; the reader gets a handle
    // owned by the parcel (its descriptors are closed with the parcel).
    status_t writeNativeHandleNoDup(const native_handle_t* handle);
    status_t readNullableNativeHandleNoDup(const native_handle_t** handle) const;
    status_t readNativeHandleNoDup(const native_handle_t** handle) const;

    // Position in the scalar stream.
    size_t dataSize() const;
    size_t dataPosition() const;
    // Rewinds reading to the start (only 0 is supported).
    void setDataPosition(size_t pos) const;

    // The first write error, or OK.
    status_t writeError() const { return mWriteError; }

    // Flattens a parcel being written into its wire form. The descriptors to send travel
    // in fds_out (owned by the parcel or its writer; the caller must not close them).
    status_t flatten(BinderCodec& codec, std::vector<uint8_t>* out,
                     std::vector<int>* fds_out) const;
    // Makes this parcel the reader of a wire form; takes ownership of message and fds
    // (closed with the parcel, or at once on failure). BAD_VALUE for a malformed form.
    status_t unflatten(std::unique_ptr<uint64_t[]> message, size_t size, std::vector<int> fds,
                       BinderCodec& codec);

  private:
    friend class details::ParcelWire;

    struct OutBuffer {
        const void* ptr;
        size_t length;
        size_t parent;
        size_t parentOffset;
    };
    struct InBuffer {
        uint8_t* ptr;  // null for a null buffer
        size_t length;
        size_t parent;
        size_t parentOffset;
    };

    status_t fail(status_t err);
    // Refuses a parcel being read: drops what it took, leaves it reading nothing, BAD_VALUE.
    status_t reject();
    // Checks the buffer records against the arena and takes them; false when one is refused.
    bool takeBuffers(const uint8_t* records, size_t count, uint8_t* arena, size_t arenaSize);
    status_t writeAligned(const void* data, size_t len);
    status_t readAligned(void* out, size_t len) const;
    status_t writeMarker(uint32_t tag, uint32_t index);
    status_t readMarker(uint32_t tag, uint32_t* index) const;
    status_t readBufferInternal(size_t length, size_t* handle, size_t parent, size_t parent_offset,
                                bool nullable, const void** buffer_out) const;
    bool addOutgoingSize(size_t bytes);
    status_t ensureReadable() const;
    void closeOwnedFds();

    // Writing.
    bool mReading = false;
    std::vector<uint8_t> mData;
    std::vector<OutBuffer> mOutBuffers;
    std::vector<sp<IBinder>> mBinders;  // written, or resolved when read
    std::vector<int> mOutFds;           // writer's descriptors, not owned
    size_t mOutgoingSize = 0;
    status_t mWriteError = OK;

    // Reading.
    std::unique_ptr<uint64_t[]> mMessage;
    const uint8_t* mReadData = nullptr;
    size_t mReadSize = 0;
    std::vector<InBuffer> mInBuffers;
    std::vector<int> mOwnedFds;
    std::vector<native_handle_t*> mHandles;
    mutable size_t mReadPos = 0;
    mutable size_t mNextBuffer = 0;
    mutable size_t mNextBinder = 0;
    mutable size_t mNextHandle = 0;
    mutable size_t mNextFd = 0;
    // A parcel written and then read in its own process is flattened on the first read.
    mutable bool mNeedsLocalFlatten = false;
};

}  // namespace hardware
}  // namespace android
