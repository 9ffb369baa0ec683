// Transport functions for services and clients: the thread pool, casting interface objects
// and the process' debugging identity.
#pragma once

#include <cstddef>

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlBinderSupport.h>
#include <hidl/Status.h>

namespace android {
namespace hardware {

// At most maxThreads incoming transactions run at once; with callerWillJoin the caller
// will serve too (joinRpcThreadpool) and maxThreads - 1 threads are started.
VENDOR_EXPORT status_t configureRpcThreadpool(size_t maxThreads, bool callerWillJoin);
// Serves transactions on the calling thread; does not return.
VENDOR_EXPORT void joinRpcThreadpool();

// This process' pid: every process here shares it for debugging.
VENDOR_EXPORT int32_t getPidIfSharable();
// True when the property "ro.debuggable" is 1.
VENDOR_EXPORT bool debuggable();

// Whether two interface objects are the same object (for proxies: the same remote object).
VENDOR_EXPORT bool interfacesEqual(const sp<::android::hidl::base::V1_0::IBase>& left,
                                   const sp<::android::hidl::base::V1_0::IBase>& right);

namespace details {

// parent as IChild: null for null; a new proxy for a remote parent whose chain names
// childIndicator; the same object for a local one; otherwise null (with emitError, a failed
// check carries its status).
template <typename IChild, typename IParent, typename BpChild>
Return<sp<IChild>> castInterface(sp<IParent> parent, const char* childIndicator, bool emitError) {
    if (parent.get() == nullptr) return sp<IChild>(nullptr);
    Return<bool> canCast = canCastInterface(parent.get(), childIndicator, emitError);
    if (!canCast.isOk()) {
        if (emitError) return Return<sp<IChild>>(canCast.status());
        return sp<IChild>(nullptr);
    }
    if (!canCast) return sp<IChild>(nullptr);
    if (parent->isRemote()) {
        return sp<IChild>(new BpChild(getOrCreateCachedBinder(parent.get())));
    }
    return sp<IChild>(static_cast<IChild*>(parent.get()));
}

}  // namespace details
}  // namespace hardware
}  // namespace android

namespace android {
namespace hardware {
namespace details {

// For tests of the thread pool: true while a transaction waits for a free pool thread of
// this process (a connection not yet accepted, or unread input on one).
VENDOR_EXPORT bool poolHasWaitingInput();

}  // namespace details
}  // namespace hardware
}  // namespace android
