// Registration and lookup of services through the service manager daemon.
//
// Services are registered under every descriptor of their interface chain. getService
// waits for a missing service for a bounded time: the property
// "hidl.getservice.wait_ms" (default 5000) unless setGetServiceWaitMs() was called;
// tryGetService asks once. With no manager running every lookup gives null at once and
// registration fails with NO_INIT.
#pragma once

#include <string>

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlBinderSupport.h>
#include <utils/Errors.h>
#include <vendor_export.h>

namespace android {
namespace hidl {
namespace manager {
namespace V1_0 {
struct IServiceManager;
}  // namespace V1_0
}  // namespace manager
}  // namespace hidl

namespace hardware {

// The service manager, or null when none is running.
VENDOR_EXPORT sp<::android::hidl::manager::V1_0::IServiceManager> defaultServiceManager();

namespace details {

// The registered object of descriptor/instance: the object itself when it lives in this
// process, else its proxy; null when missing (after waiting, with retry). getStub asks for
// the implementation of this process only (never a proxy).
VENDOR_EXPORT sp<::android::hidl::base::V1_0::IBase> getRawServiceInternal(
    const std::string& descriptor, const std::string& instance, bool retry, bool getStub);

// Registers service under instance for every descriptor of its chain. OK, NO_INIT without a
// manager, PERMISSION_DENIED when the manager refuses, or a transport error.
VENDOR_EXPORT status_t registerAsServiceInternal(
    const sp<::android::hidl::base::V1_0::IBase>& service, const std::string& instance);

// Overrides how long getService waits (negative: back to the property).
VENDOR_EXPORT void setGetServiceWaitMs(int64_t ms);

// The service of a generated interface: a new proxy for a remote object, the object itself
// (cast to the interface) for one of this process.
template <typename BpType, typename IType = typename BpType::Pure>
sp<IType> getServiceInternal(const std::string& instance, bool retry, bool getStub) {
    using ::android::hidl::base::V1_0::IBase;
    sp<IBase> base = getRawServiceInternal(IType::descriptor, instance, retry, getStub);
    if (base == nullptr) return nullptr;
    if (base->isRemote()) return sp<IType>(new BpType(getOrCreateCachedBinder(base.get())));
    return IType::castFrom(base);
}

}  // namespace details
}  // namespace hardware
}  // namespace android
