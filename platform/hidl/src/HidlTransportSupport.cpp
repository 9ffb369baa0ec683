// The thread pool functions, the runtime's tables, passthrough wrapping and identity.
#include <hidl/HidlPassthroughSupport.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/Static.h>

#include <unistd.h>

#include <cutils/properties.h>
#include <hwbinder/BpHwBinder.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/ProcessState.h>

namespace android {
namespace hardware {

using ::android::hidl::base::V1_0::IBase;

namespace details {

// Never destroyed: stubs and packages may use them until the very end of the process.
ConcurrentMap<const IBase*, wp<BHwBinder>>* gBnMap =
    new ConcurrentMap<const IBase*, wp<BHwBinder>>();
// Keyed by the implementation pointer, like gBnMap.
ConcurrentMap<const IBase*, SchedPrio>* gServicePrioMap =
    new ConcurrentMap<const IBase*, SchedPrio>();
ConcurrentMap<const IBase*, bool>* gServiceSidMap = new ConcurrentMap<const IBase*, bool>();

BnConstructorMap& getBnConstructorMap() {
    // Made on first call rather than at static initialization, so a caller during another file's
    // static initialization still finds it; it is never deleted.
    static BnConstructorMap* map = new BnConstructorMap();
    return *map;
}

BsConstructorMap& getBsConstructorMap() {
    static BsConstructorMap* map = new BsConstructorMap();
    return *map;
}

sp<IBase> wrapPassthroughInternal(sp<IBase> iface) {
    // Null and remote interfaces are returned as they are; only a local one is wrapped.
    if (iface == nullptr || iface->isRemote()) return iface;
    std::string descriptor;
    Return<void> ret = iface->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; });
    if (!ret.isOk()) return nullptr;
    auto constructor = getBsConstructorMap().get(descriptor, nullptr);
    // An unknown descriptor or a failed descriptor call gives null, not the unwrapped interface.
    if (constructor == nullptr) return nullptr;
    return constructor(static_cast<void*>(iface.get()));
}

}  // namespace details

status_t configureRpcThreadpool(size_t maxThreads, bool callerWillJoin) {
    return ProcessState::self()->setThreadPoolConfiguration(maxThreads, callerWillJoin);
}

void joinRpcThreadpool() {
    IPCThreadState::self()->joinThreadPool();
}

int32_t getPidIfSharable() {
    // Returns this process's pid on every call.
    return getpid();
}

bool debuggable() {
    // Counts as off when the property is unset.
    return property_get_bool("ro.debuggable", 0) != 0;
}

bool interfacesEqual(const sp<IBase>& left, const sp<IBase>& right) {
    // If either side is null or local, the pointers are compared directly.
    if (left == nullptr || right == nullptr || !left->isRemote() || !right->isRemote()) {
        return left == right;
    }
    // Two remote proxies are equal when they resolve to the same binder, even if the proxy objects
    // differ.
    return getOrCreateCachedBinder(left.get()) == getOrCreateCachedBinder(right.get());
}

}  // namespace hardware
}  // namespace android

#include "Runtime.h"
#include "Server.h"

namespace android {
namespace hardware {
namespace details {

bool poolHasWaitingInput() {
    // The answer comes from the runtime's server.
    return Runtime::get().server().hasWaitingInput();
}

}  // namespace details
}  // namespace hardware
}  // namespace android
