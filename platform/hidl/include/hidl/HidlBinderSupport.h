// Marshalling helpers of the bindings: the embedded parts of strings, vectors, arrays and
// structures, the Status of a reply, interface objects as binders, and the death-recipient
// adapter of proxies.
//
// writeEmbeddedToParcel(obj, parcel, parentHandle, parentOffset) writes the buffers an object
// points to, as children of the buffer that holds the object (at parentOffset in it);
// readEmbeddedFromParcel(obj, parcel, parentHandle, parentOffset) reads them back and checks
// that obj (already in the parcel's memory) really points at them, with matching sizes.
// A structure with embedded data gets both functions from its package (found by ADL).
#pragma once

#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include <android/hidl/base/1.0/BnHwBase.h>
#include <android/hidl/base/1.0/IBase.h>
#include <cutils/trace.h>
#include <hidl/HidlSupport.h>
#include <hidl/Static.h>
#include <hidl/Status.h>
#include <hwbinder/IBinder.h>
#include <hwbinder/IInterface.h>
#include <hwbinder/Parcel.h>

namespace android {
namespace hardware {

// --- Status in a reply

VENDOR_EXPORT status_t readFromParcel(Status* status, const Parcel& parcel);
VENDOR_EXPORT status_t writeToParcel(const Status& status, Parcel* parcel);

// --- hidl_string

VENDOR_EXPORT status_t readEmbeddedFromParcel(const hidl_string& string, const Parcel& parcel,
                                              size_t parentHandle, size_t parentOffset);
VENDOR_EXPORT status_t writeEmbeddedToParcel(const hidl_string& string, Parcel* parcel,
                                             size_t parentHandle, size_t parentOffset);

// --- what needs embedded buffers

namespace details {
template <typename T, typename = void>
struct needs_embedded : std::false_type {};
template <typename T>
struct needs_embedded<T,
                      std::void_t<decltype(writeEmbeddedToParcel(
                          std::declval<const T&>(), std::declval<Parcel*>(), size_t(), size_t()))>>
    : std::true_type {};
}  // namespace details

// --- hidl_vec

template <typename T>
status_t writeEmbeddedToParcel(const hidl_vec<T>& vec, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset) {
    size_t childHandle;
    status_t err =
        parcel->writeEmbeddedBuffer(vec.data(), vec.size() * sizeof(T), &childHandle, parentHandle,
                                    parentOffset + hidl_vec<T>::kOffsetOfBuffer);
    if (err != OK) return err;
    if constexpr (details::needs_embedded<T>::value) {
        for (size_t i = 0; i < vec.size(); ++i) {
            err = writeEmbeddedToParcel(vec[i], parcel, childHandle, i * sizeof(T));
            if (err != OK) return err;
        }
    }
    return OK;
}

template <typename T>
status_t readEmbeddedFromParcel(const hidl_vec<T>& vec, const Parcel& parcel, size_t parentHandle,
                                size_t parentOffset) {
    uint64_t bytes = static_cast<uint64_t>(vec.size()) * sizeof(T);
    if (bytes > Parcel::kMaxTransactionSize) return BAD_VALUE;
    size_t childHandle;
    const void* out = nullptr;
    status_t err =
        parcel.readNullableEmbeddedBuffer(static_cast<size_t>(bytes), &childHandle, parentHandle,
                                          parentOffset + hidl_vec<T>::kOffsetOfBuffer, &out);
    if (err != OK) return err;
    if (out != static_cast<const void*>(vec.data()) || (out == nullptr && vec.size() != 0)) {
        return BAD_VALUE;
    }
    if constexpr (details::needs_embedded<T>::value) {
        for (size_t i = 0; i < vec.size(); ++i) {
            err = readEmbeddedFromParcel(vec[i], parcel, childHandle, i * sizeof(T));
            if (err != OK) return err;
        }
    }
    return OK;
}

// --- hidl_array of elements with embedded data

template <typename T, size_t S1, size_t... S,
          typename = std::enable_if_t<details::needs_embedded<T>::value>>
status_t writeEmbeddedToParcel(const hidl_array<T, S1, S...>& array, Parcel* parcel,
                               size_t parentHandle, size_t parentOffset) {
    for (size_t i = 0; i < hidl_array<T, S1, S...>::kElementCount; ++i) {
        status_t err = writeEmbeddedToParcel(array.data()[i], parcel, parentHandle,
                                             parentOffset + i * sizeof(T));
        if (err != OK) return err;
    }
    return OK;
}

template <typename T, size_t S1, size_t... S,
          typename = std::enable_if_t<details::needs_embedded<T>::value>>
status_t readEmbeddedFromParcel(const hidl_array<T, S1, S...>& array, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset) {
    for (size_t i = 0; i < hidl_array<T, S1, S...>::kElementCount; ++i) {
        status_t err = readEmbeddedFromParcel(array.data()[i], parcel, parentHandle,
                                              parentOffset + i * sizeof(T));
        if (err != OK) return err;
    }
    return OK;
}

// --- an object as a top-level buffer followed by what it points to

template <typename T>
status_t writeObject(const T& obj, Parcel* parcel) {
    size_t parent;
    status_t err = parcel->writeBuffer(&obj, sizeof(obj), &parent);
    if constexpr (details::needs_embedded<T>::value) {
        if (err == OK) err = writeEmbeddedToParcel(obj, parcel, parent, 0);
    }
    return err;
}

// *out points into the parcel (valid while it lives).
template <typename T>
status_t readObject(const Parcel& parcel, const T** out) {
    size_t parent;
    status_t err = parcel.readBuffer(sizeof(T), &parent, reinterpret_cast<const void**>(out));
    if constexpr (details::needs_embedded<T>::value) {
        if (err == OK) err = readEmbeddedFromParcel(**out, parcel, parent, 0);
    }
    return err;
}

// --- interface objects as binders

// The binder of an interface object: a proxy's remote binder, or the stub of a local
// implementation (made with the package's stub constructor and kept in gBnMap). Null for
// null, or when no package for the object's interface is loaded.
VENDOR_EXPORT sp<IBinder> getOrCreateCachedBinder(::android::hidl::base::V1_0::IBase* ifacePtr);

// The interface object behind a binder read from a parcel: a new proxy for a remote
// binder, the implementation for a local stub (null if it is not an IType).
template <typename IType, typename ProxyType, typename StubType>
sp<IType> fromBinder(const sp<IBinder>& binderIface);

// --- death notification of proxies

// Adapts a hidl_death_recipient to the binder's death notification.
struct VENDOR_EXPORT hidl_binder_death_recipient : IBinder::DeathRecipient {
    hidl_binder_death_recipient(const sp<hidl_death_recipient>& recipient, uint64_t cookie,
                                const sp<::android::hidl::base::V1_0::IBase>& base);
    void binderDied(const wp<IBinder>& /*who*/) override;
    wp<hidl_death_recipient> getRecipient();

  private:
    wp<hidl_death_recipient> mRecipient;
    uint64_t mCookie;
    wp<::android::hidl::base::V1_0::IBase> mBase;
};

namespace details {

// The death recipients linked through one proxy, with the mutex that guards them.
class VENDOR_EXPORT DeathRecipientList {
  public:
    // Starts the thread pool, links a new adapter to remote and keeps it; true when linked.
    bool link(IBinder* remote, const sp<hidl_death_recipient>& recipient, uint64_t cookie,
              const sp<::android::hidl::base::V1_0::IBase>& base);
    // Unlinks the newest adapter of recipient; false when there is none or unlinking failed.
    bool unlink(IBinder* remote, const sp<hidl_death_recipient>& recipient);

  private:
    std::mutex mMutex;
    std::vector<sp<hidl_binder_death_recipient>> mRecipients;
};

// The client side of one two-way call (what a proxy's marshalling function does): writes
// the interface token and the arguments (writeArgs), transacts with flags 0, reads the
// reply's Status and, when it is OK, the results (readResults, which also calls the
// caller's callback while the reply still holds the results). A failed write, transaction
// or read gives a Status set from its error; a failed remote Status comes back unchanged.
// The trace section traceName spans the call, the callback included.
template <typename WriteArgs, typename ReadResults>
Status callRemote(IInterface* self, const char* traceName, const char* descriptor, uint32_t code,
                  WriteArgs&& writeArgs, ReadResults&& readResults) {
    atrace_begin(ATRACE_TAG_HAL, traceName);
    Status status = [&]() -> Status {
        Parcel data;
        Parcel reply;
        status_t err = data.writeInterfaceToken(descriptor);
        if (err == OK) err = writeArgs(data);
        if (err != OK) return Status::fromStatusT(err);
        err = IInterface::asBinder(self)->transact(code, data, &reply, 0);
        if (err != OK) return Status::fromStatusT(err);
        Status remote;
        err = readFromParcel(&remote, reply);
        if (err != OK) return Status::fromStatusT(err);
        if (!remote.isOk()) return remote;
        return Status::fromStatusT(readResults(reply));
    }();
    atrace_end(ATRACE_TAG_HAL);
    return status;
}

// The client side of a one-way call: the token and arguments are sent and nothing is
// awaited.
template <typename WriteArgs>
Status callRemoteOneway(IInterface* self, const char* traceName, const char* descriptor,
                        uint32_t code, WriteArgs&& writeArgs) {
    atrace_begin(ATRACE_TAG_HAL, traceName);
    Parcel data;
    status_t err = data.writeInterfaceToken(descriptor);
    if (err == OK) err = writeArgs(data);
    if (err == OK)
        err = IInterface::asBinder(self)->transact(code, data, nullptr, IBinder::FLAG_ONEWAY);
    atrace_end(ATRACE_TAG_HAL);
    return Status::fromStatusT(err);
}

// Whether iface implements the interface descriptor (its interfaceChain names it).
VENDOR_EXPORT Return<bool> canCastInterface(::android::hidl::base::V1_0::IBase* iface,
                                            const char* castTo, bool emitError = false);

}  // namespace details

template <typename IType, typename ProxyType, typename StubType>
sp<IType> fromBinder(const sp<IBinder>& binderIface) {
    using ::android::hidl::base::V1_0::IBase;
    if (binderIface == nullptr) return nullptr;
    if (binderIface->localBinder() == nullptr) return new ProxyType(binderIface);
    auto* stub = static_cast<::android::hidl::base::V1_0::BnHwBase*>(binderIface->localBinder());
    sp<IBase> base = stub->getImpl();
    Return<bool> canCast = details::canCastInterface(base.get(), IType::descriptor);
    if (!canCast.isOk() || !canCast) return nullptr;
    return static_cast<IType*>(base.get());
}

}  // namespace hardware
}  // namespace android
