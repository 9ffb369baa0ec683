// BpHwBase: the base operations on a remote object.
#include <android/hidl/base/1.0/BpHwBase.h>

#include <android/hidl/base/1.0/IHwBase.h>
#include <hidl/HidlBinderSupport.h>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

using ::android::hardware::hidl_array;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::IInterface;
using ::android::hardware::Parcel;
using ::android::hardware::Return;
using ::android::hardware::details::callRemote;
using ::android::hardware::details::callRemoteOneway;

namespace {
// Writer for calls that send no arguments: it leaves the data parcel untouched and reports OK.
const auto kNoArgs = [](Parcel&) { return OK; };
// Reader for calls with no results: it reads nothing from the reply and reports OK.
const auto kNoResults = [](const Parcel&) { return OK; };

// Reads one result object and gives it to the caller's callback.
template <typename T, typename Cb>
auto resultTo(const Cb& cb) {
    // The returned reader holds only a reference to the callback, so it has to run while the
    // caller's callback argument is still alive, within the call it is passed to.
    return [&cb](const Parcel& reply) {
        const T* result = nullptr;
        status_t err = ::android::hardware::readObject(reply, &result);
        // The callback runs only when readObject succeeds; on failure the error is returned and
        // the callback is never called.
        if (err == OK) cb(*result);
        return err;
    };
}

::android::hardware::Status nullCallback() {
    // Returned before anything is sent, so a null callback costs no transaction.
    return ::android::hardware::Status::fromExceptionCode(
        ::android::hardware::Status::EX_ILLEGAL_ARGUMENT, "Null synchronous callback passed.");
}
}  // namespace

// BpHwBase is also its own HidlInstrumentor, named here by package and interface; the public
// methods below pass this object in both roles.
BpHwBase::BpHwBase(const sp<::android::hardware::IBinder>& _hidl_impl)
    : BpInterface<IBase>(_hidl_impl),
      ::android::hardware::HidlInstrumentor("android.hidl.base@1.0", "IBase") {}

Return<void> BpHwBase::_hidl_interfaceChain(IInterface* _hidl_this,
                                            ::android::hardware::HidlInstrumentor*,
                                            interfaceChain_cb _hidl_cb) {
    // Each method with a result callback checks it first, since that callback is the only way the
    // result reaches the caller.
    if (_hidl_cb == nullptr) return nullCallback();
    // The reply is read as a vector of interface name strings and handed to the callback.
    return callRemote(_hidl_this, "HIDL::IBase::interfaceChain::client", IBase::descriptor,
                      kInterfaceChainCode, kNoArgs, resultTo<hidl_vec<hidl_string>>(_hidl_cb));
}

Return<void> BpHwBase::_hidl_debug(IInterface* _hidl_this, ::android::hardware::HidlInstrumentor*,
                                   const hidl_handle& fd, const hidl_vec<hidl_string>& options) {
    return callRemote(
        _hidl_this, "HIDL::IBase::debug::client", IBase::descriptor, kDebugCode,
        [&](Parcel& data) {
            // writeNativeHandleNoDup is used, so no copy of the descriptors is made here; options
            // are written only if the handle was, and the first error is what the writer returns.
            status_t err = data.writeNativeHandleNoDup(fd);
            if (err == OK) err = ::android::hardware::writeObject(options, &data);
            return err;
        },
        kNoResults);
}

Return<void> BpHwBase::_hidl_interfaceDescriptor(IInterface* _hidl_this,
                                                 ::android::hardware::HidlInstrumentor*,
                                                 interfaceDescriptor_cb _hidl_cb) {
    if (_hidl_cb == nullptr) return nullCallback();
    return callRemote(_hidl_this, "HIDL::IBase::interfaceDescriptor::client", IBase::descriptor,
                      kInterfaceDescriptorCode, kNoArgs, resultTo<hidl_string>(_hidl_cb));
}

Return<void> BpHwBase::_hidl_getHashChain(IInterface* _hidl_this,
                                          ::android::hardware::HidlInstrumentor*,
                                          getHashChain_cb _hidl_cb) {
    if (_hidl_cb == nullptr) return nullCallback();
    // Each hash in the chain is a fixed array of 32 bytes.
    return callRemote(_hidl_this, "HIDL::IBase::getHashChain::client", IBase::descriptor,
                      kGetHashChainCode, kNoArgs,
                      resultTo<hidl_vec<hidl_array<uint8_t, 32>>>(_hidl_cb));
}

Return<void> BpHwBase::_hidl_setHALInstrumentation(IInterface* _hidl_this,
                                                   ::android::hardware::HidlInstrumentor*) {
    // Oneway, so no reply reader is given and no result is read.
    return callRemoteOneway(_hidl_this, "HIDL::IBase::setHALInstrumentation::client",
                            IBase::descriptor, kSetHALInstrumentationCode, kNoArgs);
}

Return<void> BpHwBase::_hidl_ping(IInterface* _hidl_this, ::android::hardware::HidlInstrumentor*) {
    // Ping carries no arguments and reads no results; the returned status is the only outcome.
    return callRemote(_hidl_this, "HIDL::IBase::ping::client", IBase::descriptor, kPingCode,
                      kNoArgs, kNoResults);
}

Return<void> BpHwBase::_hidl_getDebugInfo(IInterface* _hidl_this,
                                          ::android::hardware::HidlInstrumentor*,
                                          getDebugInfo_cb _hidl_cb) {
    if (_hidl_cb == nullptr) return nullCallback();
    // The reply holds one DebugInfo object, passed to the callback.
    return callRemote(_hidl_this, "HIDL::IBase::getDebugInfo::client", IBase::descriptor,
                      kGetDebugInfoCode, kNoArgs, resultTo<DebugInfo>(_hidl_cb));
}

Return<void> BpHwBase::_hidl_notifySyspropsChanged(IInterface* _hidl_this,
                                                   ::android::hardware::HidlInstrumentor*) {
    // Oneway like setHALInstrumentation, with no arguments.
    return callRemoteOneway(_hidl_this, "HIDL::IBase::notifySyspropsChanged::client",
                            IBase::descriptor, kNotifySyspropsChangedCode, kNoArgs);
}

Return<void> BpHwBase::interfaceChain(interfaceChain_cb _hidl_cb) {
    // Passes this twice: once as the interface the call goes through and once as the instrumentor.
    return _hidl_interfaceChain(this, this, _hidl_cb);
}

Return<void> BpHwBase::debug(const hidl_handle& fd, const hidl_vec<hidl_string>& options) {
    return _hidl_debug(this, this, fd, options);
}

Return<void> BpHwBase::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    return _hidl_interfaceDescriptor(this, this, _hidl_cb);
}

Return<void> BpHwBase::getHashChain(getHashChain_cb _hidl_cb) {
    return _hidl_getHashChain(this, this, _hidl_cb);
}

Return<void> BpHwBase::setHALInstrumentation() {
    return _hidl_setHALInstrumentation(this, this);
}

Return<bool> BpHwBase::linkToDeath(const sp<hidl_death_recipient>& recipient, uint64_t cookie) {
    // Registration goes through the shared list with this proxy's binder; this proxy is handed on
    // as the base that the recipient's serviceDied later receives.
    return _hidl_mDeathRecipients.link(remote(), recipient, cookie, this);
}

Return<void> BpHwBase::ping() {
    return _hidl_ping(this, this);
}

Return<void> BpHwBase::getDebugInfo(getDebugInfo_cb _hidl_cb) {
    return _hidl_getDebugInfo(this, this, _hidl_cb);
}

Return<void> BpHwBase::notifySyspropsChanged() {
    return _hidl_notifySyspropsChanged(this, this);
}

Return<bool> BpHwBase::unlinkToDeath(const sp<hidl_death_recipient>& recipient) {
    // Removes the most recently linked entry for this recipient; returns false if none matches.
    return _hidl_mDeathRecipients.unlink(remote(), recipient);
}

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
