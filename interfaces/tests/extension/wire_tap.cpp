/*
 * Implements the tap and the strict reader. WireTap::transact forwards each call to the remote; on
 * a successful call with a reply it rewinds both parcels, hands them to the inspector, then
 * rewinds the reply again so the proxy unmarshals it from the start. Each StrictReader read
 * reports a failed expectation when the data does not match. Strings, vectors and status structs
 * are read as a top-level buffer and then an embedded buffer tied to the parent handle and offset,
 * so sizes and parent links must match exactly.
 */
#include "wire_tap.h"

#include <cstring>

#include <hidl/HidlBinderSupport.h>

namespace extension_test {

using ::android::OK;
using ::android::hardware::hidl_string;
using ::android::hardware::Status;

::android::status_t WireTap::transact(uint32_t code, const Parcel& data, Parcel* reply,
                                      uint32_t flags, TransactCallback callback) {
    // Counts every transaction, including ones that fail or have no reply.
    ++mCount;
    ::android::status_t err = mRemote->transact(code, data, reply, flags, callback);
    // Failed or reply-less transactions skip the inspector, so inspected() does not rise for them.
    if (err == OK && reply != nullptr && mInspect) {
        data.setDataPosition(0);
        reply->setDataPosition(0);
        mInspect(code, data, *reply);
        ++mInspected;
        // The inspector's reads moved the reply's position; rewinding gives the proxy the reply
        // from its start.
        reply->setDataPosition(0);
    }
    return err;
}

void StrictReader::token(const char* descriptor) {
    // Fails when the token read from the parcel is not this descriptor.
    EXPECT_TRUE(mParcel.enforceInterface(descriptor)) << descriptor;
}

void StrictReader::okStatus() {
    Status status;
    // An ASSERT here returns from okStatus only, not from the calling test.
    ASSERT_EQ(::android::hardware::readFromParcel(&status, mParcel), OK);
    EXPECT_TRUE(status.isOk()) << status.description();
}

// The value is initialized, so a failed read returns 0 or false after its expectation fails.
#define READ_SCALAR(Type, method)                     \
    Type value{};                                     \
    EXPECT_EQ(mParcel.method(&value), OK) << #method; \
    return value;

uint32_t StrictReader::u32(){READ_SCALAR(uint32_t, readUint32)} uint64_t StrictReader::u64(){
    READ_SCALAR(uint64_t, readUint64)} int32_t StrictReader::i32(){
    READ_SCALAR(int32_t, readInt32)} uint8_t StrictReader::u8() {
    READ_SCALAR(uint8_t, readUint8)
}
bool StrictReader::boolean() {
    READ_SCALAR(bool, readBool)
}
float StrictReader::f32() {
    READ_SCALAR(float, readFloat)
}
double StrictReader::f64(){READ_SCALAR(double, readDouble)}

std::string StrictReader::string() {
    size_t handle = 0;
    const void* object = nullptr;
    // The 16-byte hidl_string object; its size field gives the character count.
    EXPECT_EQ(mParcel.readBuffer(sizeof(hidl_string), &handle, &object), OK);
    if (object == nullptr) return "";
    const size_t size = static_cast<const hidl_string*>(object)->size();
    const void* chars = nullptr;
    // The characters plus a terminating zero, embedded at offset 0 under the object's handle; for
    // "pin" that is 4 bytes.
    EXPECT_EQ(mParcel.readEmbeddedBuffer(size + 1, nullptr, handle, 0, &chars), OK);
    if (chars == nullptr) return "";
    return std::string(static_cast<const char*>(chars), size);
}

std::vector<uint8_t> StrictReader::vector(size_t elementSize) {
    size_t handle = 0;
    const void* object = nullptr;
    EXPECT_EQ(mParcel.readBuffer(16, &handle, &object), OK);
    if (object == nullptr) return {};
    const auto* v = static_cast<const ::android::hardware::hidl_vec<uint8_t>*>(object);
    const size_t bytes = v->size() * elementSize;
    const void* elements = nullptr;
    // The nullable read lets an empty vector with no data pointer pass; bytes is the element count
    // times elementSize.
    EXPECT_EQ(mParcel.readNullableEmbeddedBuffer(bytes, nullptr, handle, 0, &elements), OK);
    if (elements == nullptr) return {};
    const auto* p = static_cast<const uint8_t*>(elements);
    return std::vector<uint8_t>(p, p + bytes);
}

std::vector<uint8_t> StrictReader::buffer(size_t size, size_t* handle) {
    size_t h = 0;
    const void* data = nullptr;
    EXPECT_EQ(mParcel.readBuffer(size, &h, &data), OK) << size << " bytes";
    if (handle != nullptr) *handle = h;
    if (data == nullptr) return {};
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}

std::pair<uint32_t, std::string> StrictReader::statusStruct() {
    size_t handle = 0;
    // 24 bytes: a uint32 code at 0, padding, then a hidl_string at 8, whose pointer fills 8 to 16
    // and whose length starts at 16.
    std::vector<uint8_t> bytes = buffer(24, &handle);
    // A failed buffer read yields code 0 and empty text.
    if (bytes.size() != 24) return {};
    // The code at 0; the string object at 8: its pointer, then its 32-bit length.
    uint32_t code;
    uint32_t size;
    memcpy(&code, bytes.data(), 4);
    memcpy(&size, bytes.data() + 8 + 8, 4);
    const void* chars = nullptr;
    // The text is embedded under the struct's handle at offset 8, where the string object sits.
    EXPECT_EQ(mParcel.readEmbeddedBuffer(size + 1, nullptr, handle, 8, &chars), OK);
    if (chars == nullptr) return {code, ""};
    return {code, std::string(static_cast<const char*>(chars), size)};
}

void StrictReader::end() {
    uint8_t extra;
    // Any remaining byte lets this read succeed and fails the test.
    EXPECT_NE(mParcel.readUint8(&extra), OK) << "more data than expected";
}

}  // namespace extension_test
