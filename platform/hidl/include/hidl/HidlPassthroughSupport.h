// Passthrough wrappers: a local implementation wrapped in its package's Bs class.
#pragma once

#include <type_traits>

#include <android/hidl/base/1.0/IBase.h>

namespace android {
namespace hardware {
namespace details {

// The wrapper of iface made by the passthrough constructor of its interface; iface itself
// when it is remote; null when no package for its interface is loaded.
VENDOR_EXPORT sp<::android::hidl::base::V1_0::IBase> wrapPassthroughInternal(
    sp<::android::hidl::base::V1_0::IBase> iface);

}  // namespace details

template <typename IType, typename = std::enable_if_t<
                              std::is_base_of<::android::hidl::base::V1_0::IBase, IType>::value>>
sp<IType> wrapPassthrough(sp<IType> iface) {
    return static_cast<IType*>(details::wrapPassthroughInternal(iface).get());
}

}  // namespace hardware
}  // namespace android
