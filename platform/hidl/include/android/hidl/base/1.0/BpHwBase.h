// BpHwBase: the proxy of a remote IBase, and the marshalling functions of the base
// operations that every interface's proxy calls.
#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlBinderSupport.h>
#include <hwbinder/IInterface.h>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

// Proxy for an IBase served in another process, reached through the binder that BpInterface keeps.
// The death recipients linked through it live in a DeathRecipientList, which guards them with its
// own mutex.
struct VENDOR_EXPORT BpHwBase : public ::android::hardware::BpInterface<IBase>,
                                public ::android::hardware::HidlInstrumentor {
    // _hidl_impl is the remote binder. fromBinder builds one of these whenever the binder it reads
    // has no local stub.
    explicit BpHwBase(const ::android::sp<::android::hardware::IBinder>& _hidl_impl);

    // Names the interface this proxy stands for, as in IBase and BnHwBase.
    typedef IBase Pure;

    // Lets callers tell a proxy from an object of this process, which keeps IBase's default of
    // false.
    bool isRemote() const override { return true; }

    // The static marshalling functions take the proxy both as IInterface and as HidlInstrumentor,
    // because the proxy gets these through separate bases. Results come back through the callback
    // rather than the Return, which carries only the outcome of the call.
    static ::android::hardware::Return<void> _hidl_interfaceChain(
        ::android::hardware::IInterface* _hidl_this,
        ::android::hardware::HidlInstrumentor* _hidl_this_instrumentor, interfaceChain_cb _hidl_cb);
    // Hands the descriptor in fd and the options to the remote side, and has no results to give
    // back.
    static ::android::hardware::Return<void> _hidl_debug(
        ::android::hardware::IInterface* _hidl_this,
        ::android::hardware::HidlInstrumentor* _hidl_this_instrumentor,
        const ::android::hardware::hidl_handle& fd,
        const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& options);
    static ::android::hardware::Return<void> _hidl_interfaceDescriptor(
        ::android::hardware::IInterface* _hidl_this,
        ::android::hardware::HidlInstrumentor* _hidl_this_instrumentor,
        interfaceDescriptor_cb _hidl_cb);
    static ::android::hardware::Return<void> _hidl_getHashChain(
        ::android::hardware::IInterface* _hidl_this,
        ::android::hardware::HidlInstrumentor* _hidl_this_instrumentor, getHashChain_cb _hidl_cb);
    // Like notifySyspropsChanged below, this operation's code in BaseTransactionCode is one-way,
    // so the remote side sends no reply.
    static ::android::hardware::Return<void> _hidl_setHALInstrumentation(
        ::android::hardware::IInterface* _hidl_this,
        ::android::hardware::HidlInstrumentor* _hidl_this_instrumentor);
    // Takes and gives nothing, so a good Return only shows that the remote process answered the
    // two-way kPingCode transaction.
    static ::android::hardware::Return<void> _hidl_ping(
        ::android::hardware::IInterface* _hidl_this,
        ::android::hardware::HidlInstrumentor* _hidl_this_instrumentor);
    static ::android::hardware::Return<void> _hidl_getDebugInfo(
        ::android::hardware::IInterface* _hidl_this,
        ::android::hardware::HidlInstrumentor* _hidl_this_instrumentor, getDebugInfo_cb _hidl_cb);
    static ::android::hardware::Return<void> _hidl_notifySyspropsChanged(
        ::android::hardware::IInterface* _hidl_this,
        ::android::hardware::HidlInstrumentor* _hidl_this_instrumentor);

    ::android::hardware::Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override;
    ::android::hardware::Return<void> debug(
        const ::android::hardware::hidl_handle& fd,
        const ::android::hardware::hidl_vec<::android::hardware::hidl_string>& options) override;
    ::android::hardware::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) override;
    ::android::hardware::Return<void> getHashChain(getHashChain_cb _hidl_cb) override;
    ::android::hardware::Return<void> setHALInstrumentation() override;
    ::android::hardware::Return<bool> linkToDeath(
        const ::android::sp<::android::hardware::hidl_death_recipient>& recipient,
        uint64_t cookie) override;
    ::android::hardware::Return<void> ping() override;
    ::android::hardware::Return<void> getDebugInfo(getDebugInfo_cb _hidl_cb) override;
    ::android::hardware::Return<void> notifySyspropsChanged() override;
    ::android::hardware::Return<bool> unlinkToDeath(
        const ::android::sp<::android::hardware::hidl_death_recipient>& recipient) override;

  private:
    ::android::hardware::details::DeathRecipientList _hidl_mDeathRecipients;
};

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
