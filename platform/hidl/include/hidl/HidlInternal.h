// Building blocks of the HIDL runtime's value types and bindings.
//
// hidl_pointer<T> is a pointer padded to 8 bytes, so that objects that hold one have the same
// size and layout in every process (the parcel carries those objects byte for byte).
// HidlInstrumentor is the base that proxies, stubs and passthrough wrappers carry; this
// runtime loads no instrumentation libraries, it only records whether instrumentation was
// asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <vendor_export.h>

namespace android {
namespace hardware {
namespace details {

// Aborts the process with msg under the runtime's log tag.
[[noreturn]] VENDOR_EXPORT void logAlwaysFatal(const char* msg);

template <typename T>
struct hidl_pointer {
    hidl_pointer() : _pad(0) {}
    hidl_pointer(T* ptr) : hidl_pointer() { mPointer = ptr; }
    hidl_pointer(const hidl_pointer<T>& other) : hidl_pointer() { mPointer = other.mPointer; }
    hidl_pointer(hidl_pointer<T>&& other) noexcept : hidl_pointer() { *this = other; }

    hidl_pointer& operator=(const hidl_pointer<T>& other) {
        mPointer = other.mPointer;
        return *this;
    }
    hidl_pointer& operator=(hidl_pointer<T>&& other) noexcept {
        mPointer = other.mPointer;
        return *this;
    }
    hidl_pointer& operator=(T* ptr) {
        mPointer = ptr;
        return *this;
    }

    operator T*() const { return mPointer; }
    explicit operator void*() const { return mPointer; }
    T& operator*() const { return *mPointer; }
    T* operator->() const { return mPointer; }
    T& operator[](size_t index) { return mPointer[index]; }
    const T& operator[](size_t index) const { return mPointer[index]; }
    T* get() const { return mPointer; }

  private:
    union {
        T* mPointer;
        uint64_t _pad;
    };
};

}  // namespace details

// Carries the package and interface name of a binding. configureInstrumentation() reads the
// property "hal.instrumentation.enable" again; no instrumentation library is ever loaded.
class VENDOR_EXPORT HidlInstrumentor {
  public:
    HidlInstrumentor(const std::string& package, const std::string& insterface);
    virtual ~HidlInstrumentor();

    void configureInstrumentation(bool log = true);

    const std::string& package() const { return mInstrumentationPackage; }
    const std::string& interfaceName() const { return mInterfaceName; }
    bool instrumentationEnabled() const { return mEnableInstrumentation; }

  private:
    bool mEnableInstrumentation = false;
    std::string mInstrumentationPackage;
    std::string mInterfaceName;
};

}  // namespace hardware
}  // namespace android
