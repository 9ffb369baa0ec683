// The value types of HIDL interfaces: hidl_string, hidl_vec<T>, hidl_array<T, N...> and
// hidl_handle, and the death-recipient interface.
//
// hidl_string and hidl_vec are 16-byte objects: a pointer (padded to 8 bytes), a 32-bit
// size and a flag telling whether the object owns its buffer. A parcel carries the object
// bytes and the buffer separately, and the receiver gets objects that point into the
// parcel's memory (not owned; valid as long as the parcel). Copies are always deep and
// owning; setToExternal makes an object refer to memory the caller keeps alive.
// A hidl_string may hold zero bytes: its length is size(), not the position of a first zero.
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include <hidl/HidlInternal.h>
#include <hidl/NativeHandle.h>
#include <hidl/Status.h>
#include <utils/RefBase.h>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {
struct IBase;
}  // namespace V1_0
}  // namespace base
}  // namespace hidl

namespace hardware {

// ---------------------------------------------------------------------------------------------
// hidl_string

struct VENDOR_EXPORT hidl_string {
    hidl_string();
    ~hidl_string();

    hidl_string(const hidl_string&);
    hidl_string(hidl_string&&) noexcept;
    // Copies a zero-terminated string; null gives the empty string.
    hidl_string(const char*);
    // Copies length bytes (zero bytes included).
    hidl_string(const char*, size_t length);
    template <typename Iterator,
              typename = typename std::iterator_traits<Iterator>::iterator_category>
    hidl_string(Iterator begin, Iterator end) : hidl_string(std::string(begin, end)) {}
    hidl_string(const std::string&);

    hidl_string& operator=(const hidl_string&);
    hidl_string& operator=(hidl_string&&) noexcept;
    hidl_string& operator=(const char*);
    hidl_string& operator=(const std::string&);

    // Always zero-terminated.
    const char* c_str() const;
    size_t size() const;
    bool empty() const;

    operator std::string() const;

    void clear();

    // Refers to data (which must outlive this object and be zero at data[size]) without
    // copying it.
    void setToExternal(const char* data, size_t size);

    static const size_t kOffsetOfBuffer;

  private:
    void copyFrom(const char* data, size_t size);
    void moveFrom(hidl_string&& other);

    details::hidl_pointer<const char> mBuffer;
    uint32_t mSize;  // not counting the terminating zero
    bool mOwnsBuffer;
    // Named and zeroed: the object's bytes travel in parcels, and unnamed padding would
    // carry whatever the memory held before.
    uint8_t mPadding[3] = {0, 0, 0};
};

static_assert(sizeof(hidl_string) == 16, "hidl_string must be 16 bytes");
static_assert(alignof(hidl_string) == 8, "hidl_string must be 8-aligned");

#define HIDL_STRING_OPERATOR(OP)                                              \
    inline bool operator OP(const hidl_string& hs1, const hidl_string& hs2) { \
        return std::string(hs1) OP std::string(hs2);                          \
    }                                                                         \
    inline bool operator OP(const hidl_string& hs, const char* s) {           \
        return std::string(hs) OP std::string(s ? s : "");                    \
    }                                                                         \
    inline bool operator OP(const char* s, const hidl_string& hs) {           \
        return std::string(s ? s : "") OP std::string(hs);                    \
    }                                                                         \
    inline bool operator OP(const hidl_string& hs, const std::string& s) {    \
        return std::string(hs) OP s;                                          \
    }                                                                         \
    inline bool operator OP(const std::string& s, const hidl_string& hs) {    \
        return s OP std::string(hs);                                          \
    }

HIDL_STRING_OPERATOR(==)
HIDL_STRING_OPERATOR(!=)
HIDL_STRING_OPERATOR(<)
HIDL_STRING_OPERATOR(<=)
HIDL_STRING_OPERATOR(>)
HIDL_STRING_OPERATOR(>=)

#undef HIDL_STRING_OPERATOR

std::ostream& operator<<(std::ostream& os, const hidl_string& str);

// ---------------------------------------------------------------------------------------------
// hidl_vec

template <typename T>
struct hidl_vec {
    hidl_vec() : mBuffer(nullptr), mSize(0), mOwnsBuffer(true) {
        static_assert(sizeof(hidl_vec<T>) == 16, "hidl_vec must be 16 bytes");
    }

    explicit hidl_vec(size_t size) : hidl_vec() { resize(size); }

    hidl_vec(const std::initializer_list<T>& list) : hidl_vec() {
        assign(list.begin(), list.end(), list.size());
    }

    hidl_vec(const hidl_vec<T>& other) : hidl_vec() { *this = other; }
    hidl_vec(hidl_vec<T>&& other) noexcept : hidl_vec() { *this = std::move(other); }
    hidl_vec(const std::vector<T>& other) : hidl_vec() { *this = other; }

    template <typename InputIterator,
              typename = typename std::iterator_traits<InputIterator>::iterator_category>
    hidl_vec(InputIterator first, InputIterator last) : hidl_vec() {
        auto size = std::distance(first, last);
        assign(first, last, static_cast<size_t>(size));
    }

    ~hidl_vec() { release(); }

    hidl_vec& operator=(const hidl_vec<T>& other) {
        if (this != &other) assign(other.begin(), other.end(), other.size());
        return *this;
    }

    hidl_vec& operator=(hidl_vec<T>&& other) noexcept {
        if (this != &other) {
            release();
            mBuffer = other.mBuffer;
            mSize = other.mSize;
            mOwnsBuffer = other.mOwnsBuffer;
            other.mOwnsBuffer = false;
            other.mBuffer = nullptr;
            other.mSize = 0;
            other.mOwnsBuffer = true;
        }
        return *this;
    }

    hidl_vec& operator=(const std::vector<T>& other) {
        assign(other.begin(), other.end(), other.size());
        return *this;
    }

    // Refers to data (which must outlive this object unless shouldOwn, when it must come
    // from new T[]) without copying it.
    void setToExternal(T* data, size_t size, bool shouldOwn = false) {
        checkSize(size);
        release();
        mBuffer = data;
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = shouldOwn;
    }

    T* data() { return mBuffer; }
    const T* data() const { return mBuffer; }

    // Hands the buffer to the caller (who then deletes it with delete[]) and empties the
    // vector; null when the vector did not own its buffer.
    T* releaseData() {
        if (!mOwnsBuffer && mBuffer != nullptr) return nullptr;
        T* data = mBuffer;
        mBuffer = nullptr;
        mSize = 0;
        mOwnsBuffer = true;
        return data;
    }

    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }

    T& operator[](size_t index) { return mBuffer[index]; }
    const T& operator[](size_t index) const { return mBuffer[index]; }

    // Keeps the first min(size, size()) elements; new elements are value-initialised.
    void resize(size_t size) {
        checkSize(size);
        T* newBuffer = size ? new T[size]() : nullptr;
        size_t keep = std::min(size, static_cast<size_t>(mSize));
        for (size_t i = 0; i < keep; ++i) newBuffer[i] = std::move(mBuffer[i]);
        release();
        mBuffer = newBuffer;
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = true;
    }

    T* begin() { return mBuffer; }
    T* end() { return mBuffer + mSize; }
    const T* begin() const { return mBuffer; }
    const T* end() const { return mBuffer + mSize; }

    static const size_t kOffsetOfBuffer;

  private:
    static void checkSize(size_t size) {
        if (size > UINT32_MAX)
            details::logAlwaysFatal("hidl_vec can't hold more than 2^32 elements.");
    }

    void release() {
        if (mOwnsBuffer && mBuffer != nullptr) delete[] static_cast<T*>(mBuffer);
        mBuffer = nullptr;
        mSize = 0;
        mOwnsBuffer = true;
    }

    template <typename Iterator>
    void assign(Iterator first, Iterator last, size_t size) {
        checkSize(size);
        T* newBuffer = size ? new T[size]() : nullptr;
        size_t i = 0;
        for (; first != last; ++first) newBuffer[i++] = static_cast<T>(*first);
        release();
        mBuffer = newBuffer;
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = true;
    }

    details::hidl_pointer<T> mBuffer;
    uint32_t mSize;
    bool mOwnsBuffer;
    uint8_t mPadding[3] = {0, 0, 0};  // zeroed, as in hidl_string
};

template <typename T>
const size_t hidl_vec<T>::kOffsetOfBuffer = 0;

template <typename T>
bool operator==(const hidl_vec<T>& a, const hidl_vec<T>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}
template <typename T>
bool operator!=(const hidl_vec<T>& a, const hidl_vec<T>& b) {
    return !(a == b);
}

// ---------------------------------------------------------------------------------------------
// hidl_array: a fixed-size array of one or more dimensions, laid out like T[S1][S2]...

template <typename T, size_t SIZE1, size_t... SIZES>
struct hidl_array;

namespace details {
template <typename T, size_t... SIZES>
struct array_element {
    using type = hidl_array<T, SIZES...>;
};
template <typename T>
struct array_element<T> {
    using type = T;
};
template <size_t... SIZES>
struct product;
template <>
struct product<> {
    static constexpr size_t value = 1;
};
template <size_t S, size_t... SIZES>
struct product<S, SIZES...> {
    static constexpr size_t value = S * product<SIZES...>::value;
};
}  // namespace details

template <typename T, size_t SIZE1, size_t... SIZES>
struct hidl_array {
    using element_type = typename details::array_element<T, SIZES...>::type;
    static constexpr size_t kElementCount = details::product<SIZE1, SIZES...>::value;

    hidl_array() = default;
    // From a plain array of the same shape, element by element.
    hidl_array(const element_type (&source)[SIZE1]) {
        for (size_t i = 0; i < SIZE1; ++i) mBuffer[i] = source[i];
    }

    element_type& operator[](size_t index) { return mBuffer[index]; }
    const element_type& operator[](size_t index) const { return mBuffer[index]; }

    // The elements of every dimension, in memory order.
    T* data() { return reinterpret_cast<T*>(mBuffer); }
    const T* data() const { return reinterpret_cast<const T*>(mBuffer); }

    static constexpr size_t size() { return SIZE1; }

    bool operator==(const hidl_array& other) const {
        return std::equal(data(), data() + kElementCount, other.data());
    }
    bool operator!=(const hidl_array& other) const { return !(*this == other); }

  private:
    element_type mBuffer[SIZE1];
};

// ---------------------------------------------------------------------------------------------
// hidl_handle

struct VENDOR_EXPORT hidl_handle {
    hidl_handle();
    ~hidl_handle();

    // Refers to handle without owning it.
    hidl_handle(const native_handle_t* handle);
    // Copies clone the handle (duplicating its descriptors) and own the clone.
    hidl_handle(const hidl_handle& other);
    hidl_handle(hidl_handle&& other) noexcept;

    hidl_handle& operator=(const hidl_handle& other);
    hidl_handle& operator=(const native_handle_t* native_handle);
    hidl_handle& operator=(hidl_handle&& other) noexcept;

    // Refers to handle; with shouldOwn the handle is closed and deleted with this object.
    void setTo(native_handle_t* handle, bool shouldOwn = false);

    const native_handle_t* operator->() const;
    operator const native_handle_t*() const;
    const native_handle_t* getNativeHandle() const;

  private:
    void freeHandle();

    details::hidl_pointer<const native_handle_t> mHandle;
    bool mOwnsHandle;
};

static_assert(sizeof(hidl_handle) == 16, "hidl_handle must be 16 bytes");

// ---------------------------------------------------------------------------------------------
// Death notification of a remote interface object.

struct hidl_death_recipient : virtual public RefBase {
    // Called once, on a runtime thread, when the process serving `who` has died.
    virtual void serviceDied(uint64_t cookie,
                             const wp<::android::hidl::base::V1_0::IBase>& who) = 0;
};

}  // namespace hardware
}  // namespace android
