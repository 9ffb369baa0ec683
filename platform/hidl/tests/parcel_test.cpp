// Parcel: what is written comes back, and malformed input is refused with BAD_VALUE.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <memory>
#include <new>

#include <android/hidl/manager/1.0/IHwServiceManager.h>
#include <hidl/HidlBinderSupport.h>
#include <hwbinder/Parcel.h>

#include "../src/ParcelFormat.h"

namespace {

using ::android::BAD_VALUE;
using ::android::OK;
using ::android::sp;
using ::android::hardware::BinderCodec;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::details::BufferRecord;
using ::android::hardware::details::ParcelHeader;

// A codec for parcels that carry no binder objects: each binder record flattens to zeros and
// unflattens to null.
class NoBinders : public BinderCodec {
  public:
    ::android::status_t flattenBinder(const sp<IBinder>&, uint8_t* out) override {
        memset(out, 0, Parcel::kBinderRecordSize);
        return OK;
    }
    ::android::status_t unflattenBinder(const uint8_t*, sp<IBinder>* out) override {
        *out = nullptr;
        return OK;
    }
};

// Flattened descriptors are collected and then dropped, so only the bytes come back; a flatten
// failure is recorded as a test failure, and whatever bytes were produced are still returned.
std::vector<uint8_t> Flatten(const Parcel& p) {
    NoBinders codec;
    std::vector<uint8_t> out;
    std::vector<int> fds;
    EXPECT_EQ(p.flatten(codec, &out, &fds), OK);
    return out;
}

::android::status_t Unflatten(const std::vector<uint8_t>& bytes, Parcel* p) {
    NoBinders codec;
    // The bytes are copied into 8-byte-aligned storage of whole words plus one spare word; for 20
    // bytes that is (20 + 7) / 8 + 1 = 4 words. No descriptors go with them.
    std::unique_ptr<uint64_t[]> msg(new uint64_t[(bytes.size() + 7) / 8 + 1]);
    memcpy(msg.get(), bytes.data(), bytes.size());
    return p->unflatten(std::move(msg), bytes.size(), {}, codec);
}

// A hidl_string is written as a top-level buffer holding the string object, then its characters as
// a child buffer embedded at offset 0 of that parent.
void WriteString(Parcel* p, const hidl_string& s) {
    size_t parent;
    ASSERT_EQ(p->writeBuffer(&s, sizeof(s), &parent), OK);
    ASSERT_EQ(::android::hardware::writeEmbeddedToParcel(s, p, parent, 0), OK);
}

// Everything is read back in the order it was written, after a full flatten and unflatten. The
// string with an embedded zero checks that its size, not a terminator, gives its length.
TEST(Parcel, ScalarsStringsAndNestedVectorsComeBack) {
    Parcel p;
    hidl_string zeros(std::string("a\0b", 3));
    hidl_vec<hidl_string> names{"x", "", "long"};
    ASSERT_EQ(p.writeInterfaceToken("pkg@1.0::IFoo"), OK);
    ASSERT_EQ(p.writeUint32(0xFFFFFFFFu), OK);
    ASSERT_EQ(p.writeBool(true), OK);
    ASSERT_EQ(p.writeInt64(-5), OK);
    WriteString(&p, zeros);
    ASSERT_EQ(::android::hardware::writeObject(names, &p), OK);

    Parcel r;
    ASSERT_EQ(Unflatten(Flatten(p), &r), OK);
    EXPECT_TRUE(r.enforceInterface("pkg@1.0::IFoo"));
    uint32_t u;
    bool b;
    int64_t i;
    ASSERT_EQ(r.readUint32(&u), OK);
    ASSERT_EQ(r.readBool(&b), OK);
    ASSERT_EQ(r.readInt64(&i), OK);
    EXPECT_EQ(u, 0xFFFFFFFFu);
    EXPECT_TRUE(b);
    EXPECT_EQ(i, -5);
    const hidl_string* s = nullptr;
    ASSERT_EQ(::android::hardware::readObject(r, &s), OK);
    EXPECT_EQ(std::string(*s), std::string("a\0b", 3));
    const hidl_vec<hidl_string>* v = nullptr;
    ASSERT_EQ(::android::hardware::readObject(r, &v), OK);
    ASSERT_EQ(v->size(), 3u);
    EXPECT_EQ((*v)[2], "long");
    EXPECT_EQ((*v)[1], "");
    // Nothing more to read.
    EXPECT_EQ(r.readUint32(&u), BAD_VALUE);
}

// Each case reads from a fresh parcel made from the same bytes: a 16-byte string object whose
// child holds "hello" and its zero, 6 bytes at offset 0.
TEST(Parcel, ReadsMustMatchKindLengthParentAndOffset) {
    Parcel p;
    hidl_string s("hello");
    WriteString(&p, s);
    std::vector<uint8_t> flat = Flatten(p);

    struct Case {
        const char* what;
        std::function<::android::status_t(const Parcel&)> read;
    };
    const Case cases[] = {
        {"wrong length",
         [](const Parcel& r) {
             size_t h;
             const void* o;
             return r.readBuffer(8, &h, &o);
         }},
        {"embedded read of a top-level buffer",
         [](const Parcel& r) {
             size_t h;
             const void* o;
             return r.readEmbeddedBuffer(16, &h, 0, 0, &o);
         }},
        {"child at another offset",
         [](const Parcel& r) {
             size_t h;
             const void* o;
             // If the top-level read itself fails, the case returns OK, so the expectation of
             // BAD_VALUE fails instead of passing for the wrong reason.
             if (r.readBuffer(16, &h, &o) != OK) return ::android::status_t(OK);
             // The child is asked for at offset 8 of its parent, but it was written at offset 0.
             return ::android::status_t(r.readEmbeddedBuffer(6, nullptr, h, 8, &o));
         }},
        {"child of wrong length",
         [](const Parcel& r) {
             size_t h;
             const void* o;
             if (r.readBuffer(16, &h, &o) != OK) return ::android::status_t(OK);
             // 5 bytes are asked for where 6 were written.
             return ::android::status_t(r.readEmbeddedBuffer(5, nullptr, h, 0, &o));
         }},
    };
    for (const Case& c : cases) {
        Parcel r;
        ASSERT_EQ(Unflatten(flat, &r), OK);
        EXPECT_EQ(c.read(r), BAD_VALUE) << c.what;
    }
    // A buffer where scalars were written.
    Parcel scalars;
    // The parcel holds one scalar and no buffer, so readBuffer must refuse instead of taking the
    // scalar's bytes for a buffer.
    scalars.writeUint64(0x5246554200000000ull);
    size_t h;
    const void* o;
    EXPECT_EQ(scalars.readBuffer(0, &h, &o), BAD_VALUE);
}

using ::android::hidl::manager::V1_0::IServiceManager;

// Flattens a registration record built in memory that held `fill` before (as a reused stack
// or heap block would), with its strings placed after `shift` other allocations.
std::vector<uint8_t> FlattenRecord(unsigned char fill, size_t shift) {
    // Live allocations of growing sizes (40, 64, 88, ...) shift where the heap places the strings'
    // characters in the second call, so any address that reached the wire would differ.
    std::vector<std::unique_ptr<char[]>> heapShift;
    for (size_t i = 0; i < shift; ++i) heapShift.emplace_back(new char[40 + 24 * i]);
    alignas(IServiceManager::InstanceDebugInfo) unsigned char
        storage[sizeof(IServiceManager::InstanceDebugInfo)];
    // Filling the storage with a pattern first means any padding the constructor leaves untouched
    // differs between the two calls.
    memset(storage, fill, sizeof(storage));
    auto* info = new (storage) IServiceManager::InstanceDebugInfo;
    info->interfaceName = "vendor.velmora.hardware.brain@1.0::IVelmoraBrain";
    info->instanceName = "default";
    info->pid = 1234;
    info->uid = 1000;
    Parcel p;
    size_t parent = 0;
    EXPECT_EQ(p.writeBuffer(info, sizeof(*info), &parent), OK);
    EXPECT_EQ(writeEmbeddedToParcel(*info, &p, parent, 0), OK);
    std::vector<uint8_t> bytes = Flatten(p);
    // It is destroyed explicitly because it was built by placement new in raw storage; its bytes
    // were already flattened into the returned copy.
    info->~InstanceDebugInfo();
    return bytes;
}

// Records built on differently filled storage and with differently placed strings must flatten to
// identical bytes, so neither pointers nor stale padding reach the wire.
TEST(Parcel, FlattenedBytesCarryNoAddressNorStalePadding) {
    std::vector<uint8_t> first = FlattenRecord(0xa5, 0);
    std::vector<uint8_t> second = FlattenRecord(0x5a, 9);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    // The record still reads back, its strings pointing into the received parcel.
    Parcel r;
    ASSERT_EQ(Unflatten(second, &r), OK);
    size_t parent = 0;
    const IServiceManager::InstanceDebugInfo* info = nullptr;
    ASSERT_EQ(r.readBuffer(sizeof(*info), &parent, reinterpret_cast<const void**>(&info)), OK);
    // readEmbeddedFromParcel points the record's strings at the character buffers inside r, so
    // they read back without any of the sender's memory.
    ASSERT_EQ(readEmbeddedFromParcel(*info, r, parent, 0), OK);
    EXPECT_EQ(std::string(info->interfaceName), "vendor.velmora.hardware.brain@1.0::IVelmoraBrain");
    EXPECT_EQ(std::string(info->instanceName), "default");
    EXPECT_EQ(info->pid, 1234);
}

// Flattens the vector {7, 8, 9} built in memory that held `fill` before.
std::vector<uint8_t> FlattenVector(unsigned char fill) {
    alignas(hidl_vec<int32_t>) unsigned char storage[sizeof(hidl_vec<int32_t>)];
    // As in FlattenRecord, a different fill shows up as a byte difference wherever the constructor
    // leaves padding untouched.
    memset(storage, fill, sizeof(storage));
    auto* vec = new (storage) hidl_vec<int32_t>{7, 8, 9};
    Parcel p;
    EXPECT_EQ(::android::hardware::writeObject(*vec, &p), OK);
    std::vector<uint8_t> bytes = Flatten(p);
    vec->~hidl_vec();
    return bytes;
}

TEST(Parcel, AVectorObjectCarriesNoStalePadding) {
    std::vector<uint8_t> first = FlattenVector(0xa5);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, FlattenVector(0x5a));

    // The vector object is the first buffer: its element pointer (zeroed on the wire), its
    // size, its ownership flag, then the three padding bytes.
    ParcelHeader h;
    memcpy(&h, first.data(), sizeof(h));
    ASSERT_EQ(h.bufferCount, 2u);
    // The first buffer follows the header, the data section rounded up to 8 bytes and one
    // BufferRecord per buffer; for example, a dataSize of 4 rounds to (4 + 7) & ~7 = 8.
    const size_t object = sizeof(h) + ((h.dataSize + 7) & ~7u) + 2 * sizeof(BufferRecord);
    ASSERT_EQ(sizeof(hidl_vec<int32_t>), 16u);
    ASSERT_LE(object + 16, first.size());
    // Offsets 13 to 15 are the padding, and with either fill they must come out as zeros.
    EXPECT_EQ(std::vector<uint8_t>(first.begin() + object + 13, first.begin() + object + 16),
              std::vector<uint8_t>(3, 0));
}

// Breaks one field of a valid flattened string parcel.
struct Corruption {
    const char* what;
    std::function<void(std::vector<uint8_t>*)> apply;
};

TEST(Parcel, MalformedWireFormsAreRefused) {
    Parcel p;
    hidl_string s("hi");
    WriteString(&p, s);
    const std::vector<uint8_t> good = Flatten(p);
    ParcelHeader h;
    memcpy(&h, good.data(), sizeof(h));
    // The first BufferRecord follows the header and the data section rounded up to 8 bytes; record
    // 0 is the string object and record 1 its characters.
    const size_t records = sizeof(h) + ((h.dataSize + 7) & ~7u);
    auto record = [&](std::vector<uint8_t>* b, size_t i) {
        return reinterpret_cast<BufferRecord*>(b->data() + records + i * sizeof(BufferRecord));
    };
    // Each case edits one field. The raw indexes 0, 4 and 12 reach header fields by position, so
    // they depend on ParcelHeader's layout.
    const Corruption cases[] = {
        {"truncated", [](std::vector<uint8_t>* b) { b->resize(b->size() - 8); }},
        {"extra bytes", [](std::vector<uint8_t>* b) { b->resize(b->size() + 8, 0); }},
        {"data size not a multiple of 4", [](std::vector<uint8_t>* b) { (*b)[0] += 1; }},
        {"more buffers than records", [](std::vector<uint8_t>* b) { (*b)[4] = 3; }},
        {"fd count without fds", [](std::vector<uint8_t>* b) { (*b)[12] = 1; }},
        {"child length beyond the arena",
         [&](std::vector<uint8_t>* b) { record(b, 1)->length = 1u << 30; }},
        {"parent after child", [&](std::vector<uint8_t>* b) { record(b, 1)->parent = 1; }},
        {"parent offset out of the parent",
         [&](std::vector<uint8_t>* b) { record(b, 1)->parentOffset = 16; }},
        {"unaligned parent offset",
         [&](std::vector<uint8_t>* b) { record(b, 1)->parentOffset = 4; }},
        {"top-level buffer with an offset",
         [&](std::vector<uint8_t>* b) { record(b, 0)->parentOffset = 8; }},
        {"null buffer with a length", [&](std::vector<uint8_t>* b) { record(b, 1)->flags = 1; }},
        {"unknown flag", [&](std::vector<uint8_t>* b) { record(b, 1)->flags = 2; }},
    };
    for (const Corruption& c : cases) {
        // Each case edits a fresh copy of the good bytes, so corruptions never add up.
        std::vector<uint8_t> bad = good;
        c.apply(&bad);
        Parcel r;
        EXPECT_EQ(Unflatten(bad, &r), BAD_VALUE) << c.what;
    }
    // Too big for one transaction.
    std::vector<uint8_t> huge(Parcel::kMaxTransactionSize + 8, 0);
    Parcel r;
    EXPECT_EQ(Unflatten(huge, &r), BAD_VALUE);
}

TEST(Parcel, StringMustEndInItsZeroAndMatchItsSize) {
    Parcel p;
    hidl_string s("abc");
    WriteString(&p, s);
    std::vector<uint8_t> flat = Flatten(p);
    // The characters are the last buffer: "abc\0" padded to 8. Remove the zero.
    std::vector<uint8_t> noZero = flat;
    // The zero at index 3 of the last 8-byte buffer becomes 'x'. The parcel's structure still
    // unflattens, and only the string read refuses it.
    noZero.at(flat.size() - 8 + 3) = 'x';
    Parcel r;
    ASSERT_EQ(Unflatten(noZero, &r), OK);
    const hidl_string* out = nullptr;
    EXPECT_EQ(::android::hardware::readObject(r, &out), BAD_VALUE);

    // A size that does not match the characters sent.
    std::vector<uint8_t> badSize = flat;
    ParcelHeader h;
    memcpy(&h, flat.data(), sizeof(h));
    size_t arena = sizeof(h) + ((h.dataSize + 7) & ~7u) + 2 * sizeof(BufferRecord);
    uint32_t size = 100;
    // Offset 8 of the string object, the first buffer in the arena, holds its size here; 100
    // replaces the real size of 3.
    memcpy(badSize.data() + arena + 8, &size, sizeof(size));
    Parcel r2;
    ASSERT_EQ(Unflatten(badSize, &r2), OK);
    EXPECT_EQ(::android::hardware::readObject(r2, &out), BAD_VALUE);
}

// After the first failed write, later writes still return OK, but writeError keeps the first error
// and flatten refuses the parcel.
TEST(Parcel, FirstWriteErrorStaysAndTheParcelCannotBeSent) {
    Parcel p;
    ASSERT_EQ(p.writeUint32(1), OK);
    size_t handle;
    // Handle 5 names no buffer, because the parcel holds none yet.
    EXPECT_EQ(p.writeEmbeddedBuffer("x", 1, &handle, 5 /* no such parent */, 0), BAD_VALUE);
    EXPECT_EQ(p.writeUint32(2), OK);
    EXPECT_EQ(p.writeError(), BAD_VALUE);
    NoBinders codec;
    std::vector<uint8_t> out;
    std::vector<int> fds;
    EXPECT_EQ(p.flatten(codec, &out, &fds), BAD_VALUE);

    Parcel big;
    std::vector<uint8_t> bytes(Parcel::kMaxTransactionSize);
    // A buffer as large as the whole transaction limit is refused, and the parcel keeps a write
    // error afterwards.
    EXPECT_EQ(big.writeBuffer(bytes.data(), bytes.size(), &handle), BAD_VALUE);
    EXPECT_NE(big.writeError(), OK);
}

TEST(Parcel, NativeHandlesCarryDescriptorsAndInts) {
    // The handle holds one descriptor and two ints: data[0] is the descriptor, and data[1] and
    // data[2] are the ints.
    native_handle_t* h = native_handle_create(1, 2);
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    h->data[0] = pipefd[1];
    h->data[1] = 7;
    h->data[2] = -9;
    Parcel p;
    ASSERT_EQ(p.writeNativeHandleNoDup(h), OK);
    ASSERT_EQ(p.writeNativeHandleNoDup(nullptr), OK);
    const native_handle_t* got = nullptr;
    // The handle is read back from the same parcel it was written to, with no flatten in between.
    ASSERT_EQ(p.readNullableNativeHandleNoDup(&got), OK);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->numFds, 1);
    EXPECT_EQ(got->data[1], 7);
    EXPECT_EQ(got->data[2], -9);
    EXPECT_NE(got->data[0], pipefd[1]);  // the reader's own descriptor
    // Writing through the received descriptor and reading the byte at the pipe's read end shows
    // that it refers to the same pipe.
    ASSERT_EQ(write(got->data[0], "k", 1), 1);
    char c = 0;
    ASSERT_EQ(read(pipefd[0], &c, 1), 1);
    EXPECT_EQ(c, 'k');
    // The null handle written second reads back as null.
    ASSERT_EQ(p.readNullableNativeHandleNoDup(&got), OK);
    EXPECT_EQ(got, nullptr);
    close(pipefd[0]);
    close(pipefd[1]);
    native_handle_delete(h);
}

}  // namespace
