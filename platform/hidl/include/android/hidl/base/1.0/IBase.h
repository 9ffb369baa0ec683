// IBase (android.hidl.base@1.0): the root of every HIDL interface, with the base
// operations every interface object answers and their defaults.
#pragma once

#include <functional>
#include <string>

#include <android/hidl/base/1.0/types.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

namespace android {
namespace hidl {
namespace manager {
namespace V1_0 {
struct IServiceNotification;
}  // namespace V1_0
}  // namespace manager

namespace base {
namespace V1_0 {

struct VENDOR_EXPORT IBase : virtual public ::android::RefBase {
    typedef IBase Pure;

    // "android.hidl.base@1.0::IBase"
    static const char* descriptor;

    // The platform's published digest of IBase is not available here; this fixed value
    // (the SHA-256 of the text "android.hidl.base@1.0::IBase") stands for it in every hash
    // chain. Nothing in the system compares it.
    static const uint8_t kHashDigest[32];

    // Slot order: isRemote, interfaceChain, debug, interfaceDescriptor, getHashChain,
    // setHALInstrumentation, linkToDeath, ping, getDebugInfo, notifySyspropsChanged,
    // unlinkToDeath, the destructor.

    // False for an object of this process; proxies say true.
    virtual bool isRemote() const { return false; }

    using interfaceChain_cb =
        std::function<void(const ::android::hardware::hidl_vec<::android::hardware::hidl_string>&)>;
    // Calls the callback once with the descriptors from the object's own to IBase's.
    virtual ::android::hardware::Return<void> interfaceChain(interfaceChain_cb _hidl_cb);

    // Does nothing.
    virtual ::android::hardware::Return<void> debug(
        const ::android::hardware::hidl_handle& fd,
        const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& options);

    using interfaceDescriptor_cb = std::function<void(const ::android::hardware::hidl_string&)>;
    virtual ::android::hardware::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb);

    using getHashChain_cb = std::function<void(
        const ::android::hardware::hidl_vec<::android::hardware::hidl_array<uint8_t, 32>>&)>;
    // One 32-byte digest per entry of interfaceChain, in the same order.
    virtual ::android::hardware::Return<void> getHashChain(getHashChain_cb _hidl_cb);

    // Does nothing.
    virtual ::android::hardware::Return<void> setHALInstrumentation();

    // True when recipient is not null (an object of this process never dies).
    virtual ::android::hardware::Return<bool> linkToDeath(
        const ::android::sp<::android::hardware::hidl_death_recipient>& recipient, uint64_t cookie);

    virtual ::android::hardware::Return<void> ping();

    using getDebugInfo_cb = std::function<void(const DebugInfo& info)>;
    // pid -1, pointer 0, 64-bit.
    virtual ::android::hardware::Return<void> getDebugInfo(getDebugInfo_cb _hidl_cb);

    // Runs report_sysprop_change().
    virtual ::android::hardware::Return<void> notifySyspropsChanged();

    // True when recipient is not null.
    virtual ::android::hardware::Return<bool> unlinkToDeath(
        const ::android::sp<::android::hardware::hidl_death_recipient>& recipient);

    virtual ~IBase() {}

    static ::android::hardware::Return<::android::sp<IBase>> castFrom(
        const ::android::sp<IBase>& parent, bool emitError = false);

    static ::android::sp<IBase> tryGetService(const std::string& serviceName = "default",
                                              bool getStub = false);
    static ::android::sp<IBase> getService(const std::string& serviceName = "default",
                                           bool getStub = false);
    __attribute__((warn_unused_result)) ::android::status_t registerAsService(
        const std::string& serviceName = "default");
    static bool registerForNotifications(
        const std::string& serviceName,
        const ::android::sp<::android::hidl::manager::V1_0::IServiceNotification>& notification);
};

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
