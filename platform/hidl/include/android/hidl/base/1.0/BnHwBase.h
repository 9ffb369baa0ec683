// BnHwBase: the base of every stub. It serves the base operations (from the
// implementation, except ping and getDebugInfo, which the stub answers itself) and gives
// every code it does not know UNKNOWN_TRANSACTION.
#pragma once

#include <string>

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlInternal.h>
#include <hwbinder/Binder.h>
#include <hwbinder/Parcel.h>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

// Serves a local IBase implementation over hwbinder. The instrumentor base only records the
// package and interface names and whether instrumentation was asked for, because this runtime
// loads no instrumentation libraries.
struct VENDOR_EXPORT BnHwBase : public ::android::hardware::BHwBinder,
                                public ::android::hardware::HidlInstrumentor {
    // Keeps _hidl_impl as the implementation. fromBinder reaches it through getImpl when a binder
    // read from a parcel is local to this process, and returns it only if canCastInterface finds
    // the wanted descriptor in its chain.
    explicit BnHwBase(const ::android::sp<IBase>& _hidl_impl);
    // Works like the one-argument form, but hands the given package and interface names to
    // HidlInstrumentor, which returns them from package() and interfaceName().
    BnHwBase(const ::android::sp<IBase>& _hidl_impl, const std::string& HidlInstrumentor_package,
             const std::string& HidlInstrumentor_interface);
    ~BnHwBase() override;

    ::android::status_t onTransact(uint32_t _hidl_code,
                                   const ::android::hardware::Parcel& _hidl_data,
                                   ::android::hardware::Parcel* _hidl_reply,
                                   uint32_t _hidl_flags = 0,
                                   TransactCallback _hidl_cb = nullptr) override;

    // Names the interface this stub serves, as IBase and BpHwBase do too.
    typedef IBase Pure;

    ::android::sp<IBase> getImpl() { return _hidl_mImpl; }

    // Answered by the stub itself.
    virtual ::android::hardware::Return<void> ping();
    // Both are virtual, so a stub type can replace the answers it gives without going to the
    // implementation.
    virtual ::android::hardware::Return<void> getDebugInfo(IBase::getDebugInfo_cb _hidl_cb);

    // Each static handler takes the stub explicitly, along with the request, the reply and the
    // callback that onTransact receives. The codes they serve lie above the interface-method
    // range, which is why every stub hands them to this class.
    static ::android::status_t _hidl_interfaceChain(
        ::android::hidl::base::V1_0::BnHwBase* _hidl_this,
        const ::android::hardware::Parcel& _hidl_data, ::android::hardware::Parcel* _hidl_reply,
        TransactCallback _hidl_cb);
    static ::android::status_t _hidl_debug(BnHwBase* _hidl_this,
                                           const ::android::hardware::Parcel& _hidl_data,
                                           ::android::hardware::Parcel* _hidl_reply,
                                           TransactCallback _hidl_cb);
    static ::android::status_t _hidl_interfaceDescriptor(
        BnHwBase* _hidl_this, const ::android::hardware::Parcel& _hidl_data,
        ::android::hardware::Parcel* _hidl_reply, TransactCallback _hidl_cb);
    static ::android::status_t _hidl_getHashChain(BnHwBase* _hidl_this,
                                                  const ::android::hardware::Parcel& _hidl_data,
                                                  ::android::hardware::Parcel* _hidl_reply,
                                                  TransactCallback _hidl_cb);
    // setHALInstrumentation and, further down, notifySyspropsChanged have one-way codes, so their
    // callers wait for no answer from these handlers.
    static ::android::status_t _hidl_setHALInstrumentation(
        BnHwBase* _hidl_this, const ::android::hardware::Parcel& _hidl_data,
        ::android::hardware::Parcel* _hidl_reply, TransactCallback _hidl_cb);
    static ::android::status_t _hidl_ping(BnHwBase* _hidl_this,
                                          const ::android::hardware::Parcel& _hidl_data,
                                          ::android::hardware::Parcel* _hidl_reply,
                                          TransactCallback _hidl_cb);
    static ::android::status_t _hidl_getDebugInfo(BnHwBase* _hidl_this,
                                                  const ::android::hardware::Parcel& _hidl_data,
                                                  ::android::hardware::Parcel* _hidl_reply,
                                                  TransactCallback _hidl_cb);
    static ::android::status_t _hidl_notifySyspropsChanged(
        BnHwBase* _hidl_this, const ::android::hardware::Parcel& _hidl_data,
        ::android::hardware::Parcel* _hidl_reply, TransactCallback _hidl_cb);

  private:
    ::android::sp<IBase> _hidl_mImpl;
};

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
