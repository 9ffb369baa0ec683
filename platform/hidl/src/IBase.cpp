// IBase: the defaults of the base operations, and its static functions.
#include <android/hidl/base/1.0/IBase.h>

#include <android/hidl/base/1.0/BpHwBase.h>
#include <android/hidl/manager/1.0/IServiceManager.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/ServiceManagement.h>
#include <utils/misc.h>
#include <cstring>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

using ::android::hardware::hidl_array;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;

const char* IBase::descriptor = "android.hidl.base@1.0::IBase";

// The interface name reported by interfaceChain and interfaceDescriptor, and passed to the service
// manager by tryGetService, getService and registerForNotifications.
const uint8_t IBase::kHashDigest[32] = {
    0x98, 0x41, 0xc0, 0xe5, 0x0d, 0xc7, 0x48, 0x0b, 0x8a, 0xf8, 0x9d, 0xde, 0x3e, 0xcc, 0x65, 0xdb,
    0xd3, 0x88, 0xb2, 0x06, 0x5c, 0xe2, 0x40, 0xe4, 0x30, 0xdb, 0x0a, 0x9d, 0xb8, 0xe7, 0x53, 0xe3,
};

// The default reports a chain of one entry, this interface's own descriptor. The callback runs
// synchronously, before Void is returned.
Return<void> IBase::interfaceChain(interfaceChain_cb _hidl_cb) {
    _hidl_cb({IBase::descriptor});
    return Void();
}

// The default ignores both the handle and the options and writes nothing.
Return<void> IBase::debug(const ::android::hardware::hidl_handle& /*fd*/,
                          const hidl_vec<hidl_string>& /*options*/) {
    return Void();
}

Return<void> IBase::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    _hidl_cb(IBase::descriptor);
    return Void();
}

// Builds a one-element vector and copies all 32 bytes of kHashDigest into its only array, so the
// chain has one entry, like the one from interfaceChain.
Return<void> IBase::getHashChain(getHashChain_cb _hidl_cb) {
    hidl_vec<hidl_array<uint8_t, 32>> chain(1);
    memcpy(chain[0].data(), kHashDigest, sizeof(kHashDigest));
    _hidl_cb(chain);
    return Void();
}

Return<void> IBase::setHALInstrumentation() {
    return Void();
}

// The default keeps no recipient and ignores the cookie. It reports true exactly when a non-null
// recipient was passed, so a null recipient gives false.
Return<bool> IBase::linkToDeath(const sp<::android::hardware::hidl_death_recipient>& recipient,
                                uint64_t /*cookie*/) {
    return recipient != nullptr;
}

Return<void> IBase::ping() {
    return Void();
}

// Zero-initialising first leaves every other field zero. A pid of -1 and a ptr of 0 carry no
// process or object details, and the architecture is always reported as 64-bit.
Return<void> IBase::getDebugInfo(getDebugInfo_cb _hidl_cb) {
    DebugInfo info = {};
    info.pid = -1;
    info.ptr = 0;
    info.arch = DebugInfo::Architecture::IS_64BIT;
    _hidl_cb(info);
    return Void();
}

Return<void> IBase::notifySyspropsChanged() {
    ::android::report_sysprop_change();
    return Void();
}

Return<bool> IBase::unlinkToDeath(const sp<::android::hardware::hidl_death_recipient>& recipient) {
    return recipient != nullptr;
}

// Every object is an IBase, so the cast returns its argument unchanged: a null parent gives null,
// and emitError is never used.
Return<sp<IBase>> IBase::castFrom(const sp<IBase>& parent, bool /*emitError*/) {
    return parent;
}

// Same call as getService except for the third argument, which is false here and true there.
sp<IBase> IBase::tryGetService(const std::string& serviceName, bool getStub) {
    return ::android::hardware::details::getRawServiceInternal(descriptor, serviceName, false,
                                                               getStub);
}

sp<IBase> IBase::getService(const std::string& serviceName, bool getStub) {
    return ::android::hardware::details::getRawServiceInternal(descriptor, serviceName, true,
                                                               getStub);
}

status_t IBase::registerAsService(const std::string& serviceName) {
    return ::android::hardware::details::registerAsServiceInternal(this, serviceName);
}

// Returns false when there is no service manager, when the call fails in transport, and when the
// manager answers false. isOk is checked before the Return is read as a bool.
bool IBase::registerForNotifications(
    const std::string& serviceName,
    const sp<::android::hidl::manager::V1_0::IServiceNotification>& notification) {
    sp<::android::hidl::manager::V1_0::IServiceManager> sm =
        ::android::hardware::defaultServiceManager();
    if (sm == nullptr) return false;
    Return<bool> success = sm->registerForNotifications(descriptor, serviceName, notification);
    return success.isOk() && success;
}

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
