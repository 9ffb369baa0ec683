// Parcel: writing, flattening, checked unflattening and strict reading.
#include <hwbinder/Parcel.h>

#include <hwbinder/IBinder.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <utility>

#include "ParcelFormat.h"

namespace android {
namespace hardware {

using details::align4;
using details::align8;
using details::BufferRecord;
using details::ParcelHeader;

namespace {

// Keeps the binders of a parcel that is read in its own process: the wire record is the
// index of the binder in the parcel's own list.
class LocalBinderCodec : public BinderCodec {
  public:
    // The record is the binder's index in mHeld, in its first 8 bytes, with the rest zeroed. Only
    // the same codec object can turn it back, which is why ensureReadable passes one codec to both
    // flatten and unflatten.
    status_t flattenBinder(const sp<IBinder>& binder, uint8_t* out) override {
        uint64_t index = mHeld.size();
        mHeld.push_back(binder);
        memset(out, 0, Parcel::kBinderRecordSize);
        memcpy(out, &index, sizeof(index));
        return OK;
    }
    status_t unflattenBinder(const uint8_t* in, sp<IBinder>* out) override {
        uint64_t index;
        memcpy(&index, in, sizeof(index));
        // An index past the held list is refused, so a record cannot reach outside it.
        if (index >= mHeld.size()) return BAD_VALUE;
        *out = mHeld[index];
        return OK;
    }

  private:
    std::vector<sp<IBinder>> mHeld;
};

}  // namespace

Parcel::Parcel() = default;

// Freeing the data also closes any descriptors and deletes any handles the parcel still owns.
Parcel::~Parcel() {
    freeData();
}

// Handles built by readNullableNativeHandleNoDup hold the same fd numbers as mOwnedFds, so they
// are only deleted here, and each fd is closed once, through mOwnedFds.
void Parcel::closeOwnedFds() {
    for (native_handle_t* h : mHandles) native_handle_delete(h);
    mHandles.clear();
    for (int fd : mOwnedFds) close(fd);
    mOwnedFds.clear();
}

// Returns the parcel to an empty writing state. Owned fds are closed first, while the lists are
// intact. mReadData points into mMessage, so the two are reset together, and all read counters go
// back to zero.
void Parcel::freeData() {
    closeOwnedFds();
    mReading = false;
    mData.clear();
    mOutBuffers.clear();
    mBinders.clear();
    mOutFds.clear();
    mOutgoingSize = 0;
    mWriteError = OK;
    mMessage.reset();
    mReadData = nullptr;
    mReadSize = 0;
    mInBuffers.clear();
    mReadPos = mNextBuffer = mNextBinder = mNextHandle = mNextFd = 0;
    mNeedsLocalFlatten = false;
}

// Keeps only the first error. Later failures still return their own code, but flatten reports the
// first, so a parcel with any failed write can never be flattened.
status_t Parcel::fail(status_t err) {
    if (mWriteError == OK) mWriteError = err;
    return err;
}

// Tracks the projected flattened size, starting with the header on first use: the first int32
// gives 16 + 4 = 20. Checking bytes alone first keeps the sum from overflowing. flatten computes
// the exact total, with padding, and checks it again.
bool Parcel::addOutgoingSize(size_t bytes) {
    if (mOutgoingSize == 0) mOutgoingSize = sizeof(ParcelHeader);
    if (bytes > kMaxTransactionSize || mOutgoingSize + bytes > kMaxTransactionSize) return false;
    mOutgoingSize += bytes;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writing

status_t Parcel::writeAligned(const void* data, size_t len) {
    // Writes are refused once the parcel reads, whether through unflatten, reject or a first read.
    // Only freeData allows writing again.
    if (mReading) return fail(INVALID_OPERATION);
    // Every value takes a multiple of 4 bytes, with zero padding: 5 bytes take 8. The padded < len
    // test catches wraparound for a huge len.
    size_t padded = align4(len);
    if (padded < len || !addOutgoingSize(padded)) return fail(BAD_VALUE);
    size_t at = mData.size();
    mData.resize(at + padded, 0);
    if (len) memcpy(mData.data() + at, data, len);
    mNeedsLocalFlatten = true;
    return OK;
}

// A marker is two uint32s, tag then index, that is 8 bytes in the scalar stream. readMarker
// rejects a mismatched tag.
status_t Parcel::writeMarker(uint32_t tag, uint32_t index) {
    uint32_t marker[2] = {tag, index};
    return writeAligned(marker, sizeof(marker));
}

// Integers of 8 and 16 bits are widened and take a full 4 bytes, and readWidened narrows them
// back.
status_t Parcel::writeInt8(int8_t val) {
    return writeInt32(val);
}
status_t Parcel::writeUint8(uint8_t val) {
    return writeUint32(val);
}
status_t Parcel::writeInt16(int16_t val) {
    return writeInt32(val);
}
status_t Parcel::writeUint16(uint16_t val) {
    return writeUint32(val);
}
status_t Parcel::writeInt32(int32_t val) {
    return writeAligned(&val, sizeof(val));
}
status_t Parcel::writeUint32(uint32_t val) {
    return writeAligned(&val, sizeof(val));
}
status_t Parcel::writeInt64(int64_t val) {
    return writeAligned(&val, sizeof(val));
}
status_t Parcel::writeUint64(uint64_t val) {
    return writeAligned(&val, sizeof(val));
}
status_t Parcel::writeFloat(float val) {
    return writeAligned(&val, sizeof(val));
}
status_t Parcel::writeDouble(double val) {
    return writeAligned(&val, sizeof(val));
}
// Stored as an int32 0 or 1. readBool treats any nonzero value as true.
status_t Parcel::writeBool(bool val) {
    return writeInt32(val ? 1 : 0);
}

status_t Parcel::write(const void* data, size_t len) {
    // Null data is accepted only with a zero length.
    if (len != 0 && data == nullptr) return fail(BAD_VALUE);
    return writeAligned(data, len);
}

// Layout: a uint32 length, then the bytes and their NUL, padded to 4. "abc" takes 4 + 4 = 8 bytes.
status_t Parcel::writeCString(const char* str) {
    if (str == nullptr) return fail(BAD_VALUE);
    size_t len = strlen(str);
    // Bounding len keeps len + 1 from overflowing and the cast to uint32 from truncating.
    if (len > kMaxTransactionSize) return fail(BAD_VALUE);
    status_t err = writeUint32(static_cast<uint32_t>(len));
    if (err != OK) return err;
    return writeAligned(str, len + 1);
}

status_t Parcel::writeInterfaceToken(const char* interface) {
    return writeCString(interface);
}

// A top-level buffer: no parent and offset 0.
status_t Parcel::writeBuffer(const void* buffer, size_t length, size_t* handle) {
    return writeEmbeddedBuffer(buffer, length, handle, kNoParent, 0);
}

status_t Parcel::writeEmbeddedBuffer(const void* buffer, size_t length, size_t* handle,
                                     size_t parent_buffer_handle, size_t parent_offset) {
    if (mReading) return fail(INVALID_OPERATION);
    if (buffer == nullptr && length != 0) return fail(BAD_VALUE);
    // The parent must already be written, be non-null and hold a whole 8-byte slot at an 8-aligned
    // offset. A 24-byte parent allows offsets 0, 8 and 16. The length test comes first, so the
    // subtraction cannot wrap.
    if (parent_buffer_handle != kNoParent) {
        // The receiver writes the child's address into the parent at parent_offset.
        if (parent_buffer_handle >= mOutBuffers.size()) return fail(BAD_VALUE);
        const OutBuffer& parent = mOutBuffers[parent_buffer_handle];
        if (parent.ptr == nullptr || parent.length < sizeof(uint64_t) ||
            parent_offset > parent.length - sizeof(uint64_t) ||
            parent_offset % sizeof(uint64_t) != 0) {
            return fail(BAD_VALUE);
        }
    }
    // Room for the record and the padded contents is reserved before the marker goes out. Only the
    // pointer is kept, so the caller's buffer must stay valid and unchanged until flatten copies
    // it.
    if (!addOutgoingSize(sizeof(BufferRecord) + align8(length))) return fail(BAD_VALUE);
    size_t index = mOutBuffers.size();
    // The marker index is the buffer's position in mOutBuffers. The reader requires buffers in
    // exactly this order.
    status_t err = writeMarker(details::kTagBuffer, static_cast<uint32_t>(index));
    if (err != OK) return err;
    mOutBuffers.push_back(OutBuffer{buffer, length, parent_buffer_handle,
                                    parent_buffer_handle == kNoParent ? 0 : parent_offset});
    if (handle != nullptr) *handle = index;
    return OK;
}

// Only a marker enters the stream. The binder itself is encoded by the codec during flatten. A
// null binder is accepted here, and readStrongBinder rejects it on the far side.
status_t Parcel::writeStrongBinder(const sp<IBinder>& val) {
    if (!addOutgoingSize(kBinderRecordSize)) return fail(BAD_VALUE);
    status_t err = writeMarker(details::kTagBinder, static_cast<uint32_t>(mBinders.size()));
    if (err != OK) return err;
    mBinders.push_back(val);
    return OK;
}

// No duplication and no ownership: the fd numbers are queued in mOutFds and handed out by flatten,
// so the caller must keep them open until then.
status_t Parcel::writeNativeHandleNoDup(const native_handle_t* handle) {
    if (handle != nullptr &&
        (handle->version != static_cast<int>(sizeof(native_handle_t)) || handle->numFds < 0 ||
         handle->numInts < 0 || handle->numInts > NATIVE_HANDLE_MAX_INTS ||
         static_cast<size_t>(handle->numFds) > kMaxFds - mOutFds.size())) {
        return fail(BAD_VALUE);
    }
    // Handle markers always carry index 0, and the reader ignores it. Then follow a presence flag,
    // numFds, numInts and the ints. The fds are not in the stream: the reader takes the next
    // numFds received fds in order.
    status_t err = writeMarker(details::kTagHandle, 0);
    if (err != OK) return err;
    if (handle == nullptr) return writeUint32(0);
    if ((err = writeUint32(1)) != OK) return err;
    if ((err = writeUint32(static_cast<uint32_t>(handle->numFds))) != OK) return err;
    if ((err = writeUint32(static_cast<uint32_t>(handle->numInts))) != OK) return err;
    // Only the ints are written. data + numFds skips the fd slots.
    if ((err = writeAligned(handle->data + handle->numFds, sizeof(int) * handle->numInts)) != OK) {
        return err;
    }
    for (int i = 0; i < handle->numFds; ++i) mOutFds.push_back(handle->data[i]);
    return OK;
}

// ---------------------------------------------------------------------------------------------
// Flattening

status_t Parcel::flatten(BinderCodec& codec, std::vector<uint8_t>* out,
                         std::vector<int>* fds_out) const {
    // Only a parcel still in its writing state flattens, and any earlier write error aborts it.
    if (mReading) return INVALID_OPERATION;
    if (mWriteError != OK) return mWriteError;

    ParcelHeader header{};
    header.dataSize = static_cast<uint32_t>(mData.size());
    header.bufferCount = static_cast<uint32_t>(mOutBuffers.size());
    header.binderCount = static_cast<uint32_t>(mBinders.size());
    header.fdCount = static_cast<uint32_t>(mOutFds.size());

    // Matches the layout exactly. For example, 12 data bytes, one 20-byte buffer and no binders
    // give 16 + 16 + 24 + 24 = 80.
    size_t total = sizeof(header) + align8(mData.size()) +
                   mOutBuffers.size() * sizeof(BufferRecord) + mBinders.size() * kBinderRecordSize;
    for (const OutBuffer& b : mOutBuffers) total += align8(b.length);
    if (total > kMaxTransactionSize) return BAD_VALUE;

    // The result is appended to out, and resize zero-fills all padding. If a binder fails, out is
    // cut back to its old size.
    size_t base = out->size();
    out->resize(base + total, 0);
    uint8_t* p = out->data() + base;
    memcpy(p, &header, sizeof(header));
    p += sizeof(header);
    if (!mData.empty()) memcpy(p, mData.data(), mData.size());
    p += align8(mData.size());
    for (const OutBuffer& b : mOutBuffers) {
        BufferRecord rec{};
        rec.length = b.length;
        rec.parent = static_cast<uint32_t>(b.parent);
        // A null buffer carries the flag and contributes no content bytes, because
        // writeEmbeddedBuffer allows null only with length 0.
        rec.flags = b.ptr == nullptr ? details::kBufferNull : 0;
        rec.parentOffset = b.parentOffset;
        memcpy(p, &rec, sizeof(rec));
        p += sizeof(rec);
    }
    // The codec may keep state per binder, such as LocalBinderCodec's index list, so binders are
    // encoded in marker order.
    for (const sp<IBinder>& binder : mBinders) {
        status_t err = codec.flattenBinder(binder, p);
        if (err != OK) {
            out->resize(base);
            return err;
        }
        p += kBinderRecordSize;
    }
    // Each buffer's copied position is remembered, so the next loop can find a parent's bytes by
    // its index.
    std::vector<uint8_t*> contents;
    contents.reserve(mOutBuffers.size());
    for (const OutBuffer& b : mOutBuffers) {
        contents.push_back(p);
        if (b.length) memcpy(p, b.ptr, b.length);
        p += align8(b.length);
    }
    // A parent's pointer to its child holds this process' address; the receiver writes its
    // own there, so nothing of this process' memory layout goes on the wire.
    for (const OutBuffer& b : mOutBuffers) {
        // Only the copy is cleared; the caller's parent memory is left untouched.
        if (b.parent != kNoParent) memset(contents[b.parent] + b.parentOffset, 0, sizeof(uint64_t));
    }
    // Fd numbers are appended without duplication; the parcel still does not own them.
    fds_out->insert(fds_out->end(), mOutFds.begin(), mOutFds.end());
    return OK;
}

// Leaves an empty parcel in reading state: received fds are closed, reads past the empty stream
// fail, and writes return INVALID_OPERATION.
status_t Parcel::reject() {
    freeData();
    mReading = true;
    return BAD_VALUE;
}

// Buffers: each record is checked against the arena and against its parent before any address
// is written anywhere; the arena must hold exactly the buffers, and no parent field may be
// written twice.
bool Parcel::takeBuffers(const uint8_t* records, size_t count, uint8_t* arena, size_t arenaSize) {
    size_t used = 0;
    // The (parent, offset) pair of each child, used to find two children claiming one slot.
    std::vector<std::pair<size_t, size_t>> fixupSlots;
    mInBuffers.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        BufferRecord rec;
        memcpy(&rec, records + i * sizeof(BufferRecord), sizeof(rec));
        bool isNull = (rec.flags & details::kBufferNull) != 0;
        // Only the null flag may be set, and a null buffer must be empty. Checking length before
        // align8 rules out wraparound: once length fits, its padded size is at most 7 bytes more.
        bool ok = (rec.flags & ~details::kBufferNull) == 0 && rec.length <= arenaSize - used &&
                  (!isNull || rec.length == 0) && align8(rec.length) <= arenaSize - used;
        if (ok && rec.parent != kNoParent) {
            // The parent must be an earlier record, so there are no cycles, and rec.parent < i is
            // tested before indexing. It must also be non-null and have an 8-byte slot in range at
            // an 8-aligned offset, the same rules writeEmbeddedBuffer applies.
            ok = rec.parent < i && mInBuffers[rec.parent].ptr != nullptr &&
                 mInBuffers[rec.parent].length >= sizeof(uint64_t) &&
                 rec.parentOffset <= mInBuffers[rec.parent].length - sizeof(uint64_t) &&
                 rec.parentOffset % sizeof(uint64_t) == 0;
            fixupSlots.emplace_back(rec.parent, rec.parentOffset);
        } else if (ok) {
            // Top-level records must carry offset 0.
            ok = rec.parentOffset == 0;
        }
        if (!ok) return false;
        // Buffers lie end to end in the arena at 8-byte steps. A null buffer gets a null pointer
        // and uses no space.
        InBuffer in{isNull ? nullptr : arena + used, static_cast<size_t>(rec.length),
                    rec.parent == kNoParent ? kNoParent : static_cast<size_t>(rec.parent),
                    static_cast<size_t>(rec.parentOffset)};
        used += align8(rec.length);
        mInBuffers.push_back(in);
    }
    // Sorting puts equal pairs next to each other: two children both at (0, 8) are rejected.
    std::sort(fixupSlots.begin(), fixupSlots.end());
    bool duplicateSlot =
        std::adjacent_find(fixupSlots.begin(), fixupSlots.end()) != fixupSlots.end();
    // The last buffer must end exactly at the end of the message, leaving no trailing bytes.
    return used == arenaSize && !duplicateSlot;
}

status_t Parcel::unflatten(std::unique_ptr<uint64_t[]> message, size_t size, std::vector<int> fds,
                           BinderCodec& codec) {
    // From here the parcel owns the message and the fds. On any reject, freeData closes those fds
    // and frees the message.
    freeData();
    mReading = true;
    mOwnedFds = std::move(fds);
    mMessage = std::move(message);

    details::WireReader wire(reinterpret_cast<const uint8_t*>(mMessage.get()), size);
    ParcelHeader header;
    // dataSize must be a multiple of 4, because every write is padded to 4. The fd count must
    // equal the fds received and stay within kMaxFds.
    if (size > kMaxTransactionSize || !wire.take(&header, sizeof(header)) ||
        header.dataSize % 4 != 0 || header.fdCount != mOwnedFds.size() ||
        header.fdCount > kMaxFds) {
        return reject();
    }
    // Counts are cast to size_t before multiplying, so 32-bit values cannot overflow. skip returns
    // null when a section does not fit in what remains.
    const uint8_t* data = wire.skip(align8(header.dataSize));
    const uint8_t* records =
        wire.skip(static_cast<size_t>(header.bufferCount) * sizeof(BufferRecord));
    const uint8_t* binders = wire.skip(static_cast<size_t>(header.binderCount) * kBinderRecordSize);
    if (data == nullptr || records == nullptr || binders == nullptr) return reject();

    // All bytes after the binder records form the buffer arena, and takeBuffers must account for
    // every one.
    uint8_t* arena = reinterpret_cast<uint8_t*>(mMessage.get()) + wire.position();
    if (!takeBuffers(records, header.bufferCount, arena, wire.remaining())) return reject();

    // Binders are decoded only after the buffers check out. Any bad record rejects the whole
    // parcel.
    mBinders.resize(header.binderCount);
    for (size_t i = 0; i < header.binderCount; ++i) {
        if (codec.unflattenBinder(binders + i * kBinderRecordSize, &mBinders[i]) != OK) {
            return reject();
        }
    }

    // Every embedded buffer's address goes into its parent's pointer field.
    for (const InBuffer& b : mInBuffers) {
        if (b.parent == kNoParent) continue;
        uint64_t address = reinterpret_cast<uintptr_t>(b.ptr);
        memcpy(mInBuffers[b.parent].ptr + b.parentOffset, &address, sizeof(address));
    }

    // Reading starts at the beginning of the scalar stream; freeData has already zeroed every
    // position and counter.
    mReadData = data;
    mReadSize = header.dataSize;
    return OK;
}

// Runs at the start of every read. A parcel still being written turns into a reading one by a full
// round trip, and from then on writes fail.
status_t Parcel::ensureReadable() const {
    if (mReading) return OK;
    // Written here and read here: take the same path as a parcel from another process.
    Parcel* self = const_cast<Parcel*>(this);
    LocalBinderCodec codec;
    std::vector<uint8_t> flat;
    std::vector<int> fds;
    status_t err = flatten(codec, &flat, &fds);
    if (err != OK) {
        // Marking the parcel as reading stops the round trip from being retried and refuses
        // further writes. This read returns flatten's error.
        self->mReading = true;
        return err;
    }
    std::vector<int> dups;
    for (int fd : fds) {
        // The fds are duplicated because unflatten takes ownership and closes them, while the
        // written ones still belong to the caller. If a dup fails, the earlier dups are closed and
        // the parcel is rejected.
        int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (dup < 0) {
            for (int d : dups) close(d);
            return self->reject();
        }
        dups.push_back(dup);
    }
    // Copied into uint64 storage, rounded up: 84 bytes need 11 words. The same codec goes to
    // unflatten, so binder indices resolve.
    std::unique_ptr<uint64_t[]> message(new uint64_t[(flat.size() + 7) / 8]);
    memcpy(message.get(), flat.data(), flat.size());
    return self->unflatten(std::move(message), flat.size(), std::move(dups), codec);
}

// ---------------------------------------------------------------------------------------------
// Reading

status_t Parcel::readAligned(void* out, size_t len) const {
    status_t err = ensureReadable();
    if (err != OK) return err;
    size_t padded = align4(len);
    // Testing mReadPos > mReadSize first keeps the subtraction from wrapping. A failed read does
    // not move the position: an int32 read with 2 bytes left fails and stays put.
    if (padded < len || mReadPos > mReadSize || padded > mReadSize - mReadPos) return BAD_VALUE;
    if (len) memcpy(out, mReadData + mReadPos, len);
    mReadPos += padded;
    return OK;
}

status_t Parcel::readMarker(uint32_t tag, uint32_t* index) const {
    uint32_t marker[2];
    status_t err = readAligned(marker, sizeof(marker));
    if (err != OK) return err;
    // A wrong tag means reader and writer disagree on the order of objects.
    if (marker[0] != tag) return BAD_VALUE;
    *index = marker[1];
    return OK;
}

template <typename T>
static status_t readWidened(const Parcel& p, T* out) {
    int32_t v;
    status_t err = p.readInt32(&v);
    if (err == OK) *out = static_cast<T>(v);
    return err;
}

status_t Parcel::readInt8(int8_t* out) const {
    return readWidened(*this, out);
}
status_t Parcel::readUint8(uint8_t* out) const {
    return readWidened(*this, out);
}
status_t Parcel::readInt16(int16_t* out) const {
    return readWidened(*this, out);
}
status_t Parcel::readUint16(uint16_t* out) const {
    return readWidened(*this, out);
}
status_t Parcel::readInt32(int32_t* out) const {
    return readAligned(out, sizeof(*out));
}
status_t Parcel::readUint32(uint32_t* out) const {
    return readAligned(out, sizeof(*out));
}
status_t Parcel::readInt64(int64_t* out) const {
    return readAligned(out, sizeof(*out));
}
status_t Parcel::readUint64(uint64_t* out) const {
    return readAligned(out, sizeof(*out));
}
status_t Parcel::readFloat(float* out) const {
    return readAligned(out, sizeof(*out));
}
status_t Parcel::readDouble(double* out) const {
    return readAligned(out, sizeof(*out));
}

status_t Parcel::readBool(bool* out) const {
    int32_t v;
    status_t err = readInt32(&v);
    if (err == OK) *out = v != 0;
    return err;
}

status_t Parcel::read(void* out, size_t len) const {
    return readAligned(out, len);
}

status_t Parcel::readCString(const char** out) const {
    uint32_t len;
    status_t err = readUint32(&len);
    if (err != OK) return err;
    size_t withZero = static_cast<size_t>(len) + 1;
    // readUint32 has already called ensureReadable, so the read state is valid here. The same
    // underflow guard as readAligned applies.
    if (mReadPos > mReadSize || align4(withZero) > mReadSize - mReadPos) return BAD_VALUE;
    const char* str = reinterpret_cast<const char*>(mReadData + mReadPos);
    // The NUL must sit exactly at len with none before it, so the length field is exact. The
    // returned pointer points into the parcel's data and is valid only until freeData.
    if (str[len] != '\0' || memchr(str, '\0', len) != nullptr) return BAD_VALUE;
    mReadPos += align4(withZero);
    *out = str;
    return OK;
}

bool Parcel::enforceInterface(const char* interface) const {
    const char* token = nullptr;
    if (readCString(&token) != OK) return false;
    // Fails on a malformed string as well as on a name mismatch; the comparison is exact.
    return strcmp(token, interface) == 0;
}

status_t Parcel::readBufferInternal(size_t length, size_t* handle, size_t parent,
                                    size_t parent_offset, bool nullable,
                                    const void** buffer_out) const {
    uint32_t index;
    status_t err = readMarker(details::kTagBuffer, &index);
    if (err != OK) return err;
    // Buffers must be read in the order written: the index must equal the number already read.
    if (index != mNextBuffer || index >= mInBuffers.size()) return BAD_VALUE;
    const InBuffer& b = mInBuffers[index];
    // The reader's expected length and parent must match what the sender recorded, and the offset
    // also matches for embedded buffers.
    if (b.length != length || b.parent != parent ||
        (parent != kNoParent && b.parentOffset != parent_offset)) {
        return BAD_VALUE;
    }
    // Only the nullable variants accept a null buffer.
    if (b.ptr == nullptr && !nullable) return BAD_VALUE;
    ++mNextBuffer;
    if (handle != nullptr) *handle = index;
    *buffer_out = b.ptr;
    return OK;
}

status_t Parcel::readBuffer(size_t length, size_t* handle, const void** buffer_out) const {
    return readBufferInternal(length, handle, kNoParent, 0, false, buffer_out);
}

status_t Parcel::readNullableBuffer(size_t length, size_t* handle, const void** buffer_out) const {
    return readBufferInternal(length, handle, kNoParent, 0, true, buffer_out);
}

status_t Parcel::readEmbeddedBuffer(size_t length, size_t* handle, size_t parent_buffer_handle,
                                    size_t parent_offset, const void** buffer_out) const {
    // An embedded read needs the handle returned by an earlier read of its parent.
    if (parent_buffer_handle == kNoParent) return BAD_VALUE;
    return readBufferInternal(length, handle, parent_buffer_handle, parent_offset, false,
                              buffer_out);
}

status_t Parcel::readNullableEmbeddedBuffer(size_t length, size_t* handle,
                                            size_t parent_buffer_handle, size_t parent_offset,
                                            const void** buffer_out) const {
    if (parent_buffer_handle == kNoParent) return BAD_VALUE;
    return readBufferInternal(length, handle, parent_buffer_handle, parent_offset, true,
                              buffer_out);
}

status_t Parcel::readNullableStrongBinder(sp<IBinder>* val) const {
    uint32_t index;
    status_t err = readMarker(details::kTagBinder, &index);
    if (err != OK) return err;
    // Binders must also be read in the order they were written.
    if (index != mNextBinder || index >= mBinders.size()) return BAD_VALUE;
    ++mNextBinder;
    *val = mBinders[index];
    return OK;
}

status_t Parcel::readStrongBinder(sp<IBinder>* val) const {
    status_t err = readNullableStrongBinder(val);
    // A null binder decodes successfully; only this variant turns it into UNEXPECTED_NULL.
    if (err == OK && *val == nullptr) return UNEXPECTED_NULL;
    return err;
}

status_t Parcel::readNullableNativeHandleNoDup(const native_handle_t** handle) const {
    uint32_t index;
    // The marker's index is not used, because the writer always writes 0.
    status_t err = readMarker(details::kTagHandle, &index);
    if (err != OK) return err;
    uint32_t present;
    if ((err = readUint32(&present)) != OK) return err;
    if (present == 0) {
        *handle = nullptr;
        return OK;
    }
    uint32_t numFds, numInts;
    if ((err = readUint32(&numFds)) != OK || (err = readUint32(&numInts)) != OK) return err;
    // The presence flag must be 0 or 1. numFds may not exceed the fds not yet taken, and mNextFd
    // never passes the list size, so the subtraction cannot wrap.
    if (present != 1 || numFds > mOwnedFds.size() - mNextFd || numInts > NATIVE_HANDLE_MAX_INTS) {
        return BAD_VALUE;
    }
    native_handle_t* h = native_handle_create(static_cast<int>(numFds), static_cast<int>(numInts));
    if (h == nullptr) return NO_MEMORY;
    if ((err = readAligned(h->data + numFds, sizeof(int) * numInts)) != OK) {
        native_handle_delete(h);
        return err;
    }
    // The parcel keeps owning the descriptors; the handle only refers to them.
    for (uint32_t i = 0; i < numFds; ++i) h->data[i] = mOwnedFds[mNextFd++];
    // The handle is recorded so freeData deletes it. The caller must not close or delete it, and
    // it stays valid only while the parcel holds its data.
    const_cast<Parcel*>(this)->mHandles.push_back(h);
    *handle = h;
    return OK;
}

status_t Parcel::readNativeHandleNoDup(const native_handle_t** handle) const {
    status_t err = readNullableNativeHandleNoDup(handle);
    if (err == OK && *handle == nullptr) return UNEXPECTED_NULL;
    return err;
}

// While writing, this is the scalar bytes written so far; while reading, the size of the received
// stream.
size_t Parcel::dataSize() const {
    return mReading ? mReadSize : mData.size();
}

size_t Parcel::dataPosition() const {
    return mReading ? mReadPos : mData.size();
}

// Only a rewind to 0 is supported; any other position is silently ignored. The rewind resets every
// object counter, so objects can be read again, and it makes a written parcel readable.
void Parcel::setDataPosition(size_t pos) const {
    if (pos != 0) return;
    if (ensureReadable() != OK) return;
    mReadPos = mNextBuffer = mNextBinder = mNextHandle = mNextFd = 0;
}

}  // namespace hardware
}  // namespace android
