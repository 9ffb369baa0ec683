// hidl_string and hidl_handle.
#include <hidl/HidlSupport.h>

#include <ostream>

namespace android {
namespace hardware {

namespace {
// Shared by every empty hidl_string; it is never owned, so clear() never deletes it.
const char* const kEmptyString = "";

void checkStringSize(size_t size) {
    // mSize is a uint32_t, so larger sizes are fatal rather than truncated.
    if (size > UINT32_MAX) details::logAlwaysFatal("string size can't exceed 2^32 bytes.");
}
}  // namespace

const size_t hidl_string::kOffsetOfBuffer = 0;

// Starts on the shared empty string, owning nothing; the other constructors delegate here before
// copying.
hidl_string::hidl_string() : mBuffer(kEmptyString), mSize(0), mOwnsBuffer(false) {}

hidl_string::~hidl_string() {
    clear();
}

hidl_string::hidl_string(const char* s) : hidl_string() {
    // A null pointer gives an empty string.
    if (s != nullptr) copyFrom(s, strlen(s));
}

hidl_string::hidl_string(const char* s, size_t length) : hidl_string() {
    copyFrom(s, length);
}

hidl_string::hidl_string(const hidl_string& other) : hidl_string() {
    copyFrom(other.c_str(), other.size());
}

hidl_string::hidl_string(const std::string& s) : hidl_string() {
    copyFrom(s.data(), s.size());
}

hidl_string::hidl_string(hidl_string&& other) noexcept : hidl_string() {
    moveFrom(std::move(other));
}

hidl_string& hidl_string::operator=(hidl_string&& other) noexcept {
    if (this != &other) {
        clear();
        moveFrom(std::move(other));
    }
    return *this;
}

hidl_string& hidl_string::operator=(const hidl_string& other) {
    if (this != &other) {
        clear();
        copyFrom(other.c_str(), other.size());
    }
    return *this;
}

hidl_string& hidl_string::operator=(const char* s) {
    clear();
    if (s != nullptr) copyFrom(s, strlen(s));
    return *this;
}

hidl_string& hidl_string::operator=(const std::string& s) {
    clear();
    copyFrom(s.data(), s.size());
    return *this;
}

hidl_string::operator std::string() const {
    // Built from mSize, so zero bytes inside the text are kept.
    return std::string(mBuffer, mSize);
}

std::ostream& operator<<(std::ostream& os, const hidl_string& str) {
    os << std::string(str);
    return os;
}

void hidl_string::copyFrom(const char* data, size_t size) {
    // clear() was called by every caller, so the old buffer is gone.
    checkStringSize(size);
    // An empty source allocates nothing and points at the shared empty string.
    if (size == 0) {
        mBuffer = kEmptyString;
        mSize = 0;
        mOwnsBuffer = false;
        return;
    }
    // One extra byte holds the terminating zero; copying "abc" allocates 4 bytes.
    char* buf = new char[size + 1];
    memcpy(buf, data, size);
    buf[size] = '\0';
    mBuffer = buf;
    mSize = static_cast<uint32_t>(size);
    mOwnsBuffer = true;
}

void hidl_string::moveFrom(hidl_string&& other) {
    mBuffer = std::move(other.mBuffer);
    mSize = other.mSize;
    mOwnsBuffer = other.mOwnsBuffer;
    // Ownership is taken from other before its clear(), so clearing it doesn't free the buffer now
    // held here; other ends up empty.
    other.mOwnsBuffer = false;
    other.clear();
}

void hidl_string::clear() {
    // Frees only a buffer that this string allocated.
    if (mOwnsBuffer && mBuffer != kEmptyString) delete[] const_cast<char*>(mBuffer.get());
    mBuffer = kEmptyString;
    mSize = 0;
    mOwnsBuffer = false;
}

void hidl_string::setToExternal(const char* data, size_t size) {
    checkStringSize(size);
    clear();
    // Points at the caller's bytes without copying or owning them, so they must outlive this
    // string; clear() above first frees any owned buffer.
    mBuffer = data;
    mSize = static_cast<uint32_t>(size);
    mOwnsBuffer = false;
}

const char* hidl_string::c_str() const {
    return mBuffer;
}

size_t hidl_string::size() const {
    return mSize;
}

bool hidl_string::empty() const {
    return mSize == 0;
}

// ---------------------------------------------------------------------------------------------

hidl_handle::hidl_handle() : mHandle(nullptr), mOwnsHandle(false) {}

hidl_handle::~hidl_handle() {
    freeHandle();
}

// Wraps the handle without owning it.
hidl_handle::hidl_handle(const native_handle_t* handle) : mHandle(handle), mOwnsHandle(false) {}

hidl_handle::hidl_handle(const hidl_handle& other) : hidl_handle() {
    *this = other;
}

hidl_handle::hidl_handle(hidl_handle&& other) noexcept : hidl_handle() {
    *this = std::move(other);
}

hidl_handle& hidl_handle::operator=(const hidl_handle& other) {
    if (this == &other) return *this;
    freeHandle();
    if (other.mHandle != nullptr) {
        // A copy clones the handle and owns the clone; a null source leaves this one null.
        mHandle = native_handle_clone(other.mHandle);
        // A failed clone is fatal.
        if (mHandle == nullptr)
            details::logAlwaysFatal("Failed to clone native_handle in hidl_handle.");
        mOwnsHandle = true;
    }
    return *this;
}

hidl_handle& hidl_handle::operator=(const native_handle_t* native_handle) {
    freeHandle();
    // A raw pointer assigned here is never owned.
    mHandle = native_handle;
    mOwnsHandle = false;
    return *this;
}

hidl_handle& hidl_handle::operator=(hidl_handle&& other) noexcept {
    if (this != &other) {
        freeHandle();
        mHandle = other.mHandle;
        mOwnsHandle = other.mOwnsHandle;
        // The source is left null and owning nothing, so only this object frees the handle.
        other.mHandle = nullptr;
        other.mOwnsHandle = false;
    }
    return *this;
}

void hidl_handle::setTo(native_handle_t* handle, bool shouldOwn) {
    freeHandle();
    mHandle = handle;
    // Owned only when shouldOwn is true, in which case freeHandle will close and delete it.
    mOwnsHandle = shouldOwn;
}

const native_handle_t* hidl_handle::operator->() const {
    return mHandle;
}

hidl_handle::operator const native_handle_t*() const {
    return mHandle;
}

const native_handle_t* hidl_handle::getNativeHandle() const {
    return mHandle;
}

void hidl_handle::freeHandle() {
    // An owned handle has its descriptors closed and then the struct deleted; a borrowed one is
    // left alone.
    if (mOwnsHandle && mHandle != nullptr) {
        native_handle_t* handle = const_cast<native_handle_t*>(mHandle.get());
        native_handle_close(handle);
        native_handle_delete(handle);
    }
    // Reset in every case, so a second call does nothing.
    mHandle = nullptr;
    mOwnsHandle = false;
}

}  // namespace hardware
}  // namespace android
