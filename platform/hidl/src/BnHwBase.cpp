// BnHwBase: serving the base operations.
#define LOG_TAG "android.hidl.base@1.0::Base"

#include <android/hidl/base/1.0/BnHwBase.h>

#include <android/hidl/base/1.0/IHwBase.h>
#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/Static.h>
#include <log/log.h>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Parcel;
using ::android::hardware::Return;
using ::android::hardware::Status;

// Delegates with the base package and interface names for the instrumentor.
BnHwBase::BnHwBase(const sp<IBase>& _hidl_impl)
    : BnHwBase(_hidl_impl, "android.hidl.base@1.0", "IBase") {}

BnHwBase::BnHwBase(const sp<IBase>& _hidl_impl, const std::string& HidlInstrumentor_package,
                   const std::string& HidlInstrumentor_interface)
    : ::android::hardware::HidlInstrumentor(HidlInstrumentor_package, HidlInstrumentor_interface),
      _hidl_mImpl(_hidl_impl) {}

BnHwBase::~BnHwBase() = default;

// Served by the stub itself; the implementation is never called.
Return<void> BnHwBase::ping() {
    return ::android::hardware::Void();
}

// ptr carries this stub's address only when debuggable() holds, otherwise 0; the architecture is
// always reported as 64-bit.
Return<void> BnHwBase::getDebugInfo(IBase::getDebugInfo_cb _hidl_cb) {
    DebugInfo info = {};
    info.pid = ::android::hardware::getPidIfSharable();
    info.ptr = ::android::hardware::debuggable() ? reinterpret_cast<uint64_t>(this) : 0;
    info.arch = DebugInfo::Architecture::IS_64BIT;
    _hidl_cb(info);
    return ::android::hardware::Void();
}

namespace {

// Serves a base operation whose result comes through a callback: the callback writes Status
// OK and the result and hands the reply on, exactly once.
template <typename Invoke>
status_t serveWithCallback(const char* method, Parcel* reply,
                           const BnHwBase::TransactCallback& transactCb, Invoke invoke) {
    // err keeps the result of writing the result object, and called counts the callback's
    // invocations.
    status_t err = OK;
    bool called = false;
    Return<void> ret = invoke([&](const auto& result) {
        if (called) {
            LOG_ALWAYS_FATAL("%s: _hidl_cb called a second time, but must be called once.", method);
        }
        called = true;
        ::android::hardware::writeToParcel(Status::ok(), reply);
        err = ::android::hardware::writeObject(result, reply);
        // The reply is handed over inside the callback while the result still lives, because a
        // parcel does not copy written buffers; BHwBinder::transact then sees the reply as sent
        // and does not send it again.
        transactCb(*reply);
    });
    // Aborts when the implementation's call itself failed.
    ret.assertOk();
    if (!called) LOG_ALWAYS_FATAL("%s: _hidl_cb not called, but must be called once.", method);
    // A failed write of the result is returned after the reply has already been handed over.
    return err;
}

}  // namespace

status_t BnHwBase::_hidl_interfaceChain(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                        Parcel* _hidl_reply, TransactCallback _hidl_cb) {
    // The interface token is checked first; a mismatch gives BAD_TYPE before anything else is
    // read.
    if (!_hidl_data.enforceInterface(IBase::descriptor)) return BAD_TYPE;
    return serveWithCallback("interfaceChain", _hidl_reply, _hidl_cb,
                             [&](auto cb) { return _hidl_this->getImpl()->interfaceChain(cb); });
}

status_t BnHwBase::_hidl_debug(BnHwBase* _hidl_this, const Parcel& _hidl_data, Parcel* _hidl_reply,
                               TransactCallback /*_hidl_cb*/) {
    if (!_hidl_data.enforceInterface(IBase::descriptor)) return BAD_TYPE;
    const native_handle_t* fd = nullptr;
    // The handle and then the options are read in the order the proxy wrote them; the handle may
    // be null.
    status_t _hidl_err = _hidl_data.readNullableNativeHandleNoDup(&fd);
    if (_hidl_err != OK) return _hidl_err;
    const hidl_vec<hidl_string>* options = nullptr;
    // options points into the data parcel and stays valid while that parcel lives.
    _hidl_err = ::android::hardware::readObject(_hidl_data, &options);
    if (_hidl_err != OK) return _hidl_err;
    Return<void> _hidl_ret = _hidl_this->getImpl()->debug(fd, *options);
    _hidl_ret.assertOk();
    ::android::hardware::writeToParcel(Status::ok(), _hidl_reply);
    return OK;
}

status_t BnHwBase::_hidl_interfaceDescriptor(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                             Parcel* _hidl_reply, TransactCallback _hidl_cb) {
    if (!_hidl_data.enforceInterface(IBase::descriptor)) return BAD_TYPE;
    return serveWithCallback("interfaceDescriptor", _hidl_reply, _hidl_cb, [&](auto cb) {
        return _hidl_this->getImpl()->interfaceDescriptor(cb);
    });
}

status_t BnHwBase::_hidl_getHashChain(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                      Parcel* _hidl_reply, TransactCallback _hidl_cb) {
    if (!_hidl_data.enforceInterface(IBase::descriptor)) return BAD_TYPE;
    return serveWithCallback("getHashChain", _hidl_reply, _hidl_cb,
                             [&](auto cb) { return _hidl_this->getImpl()->getHashChain(cb); });
}

status_t BnHwBase::_hidl_setHALInstrumentation(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                               Parcel* /*_hidl_reply*/,
                                               TransactCallback /*_hidl_cb*/) {
    if (!_hidl_data.enforceInterface(IBase::descriptor)) return BAD_TYPE;
    // One-way: nothing is written and no reply is sent.
    Return<void> _hidl_ret = _hidl_this->getImpl()->setHALInstrumentation();
    _hidl_ret.assertOk();
    return OK;
}

status_t BnHwBase::_hidl_ping(BnHwBase* _hidl_this, const Parcel& _hidl_data, Parcel* _hidl_reply,
                              TransactCallback /*_hidl_cb*/) {
    if (!_hidl_data.enforceInterface(IBase::descriptor)) return BAD_TYPE;
    // Calls this stub's own ping, not the implementation's.
    Return<void> _hidl_ret = _hidl_this->ping();
    _hidl_ret.assertOk();
    ::android::hardware::writeToParcel(Status::ok(), _hidl_reply);
    return OK;
}

status_t BnHwBase::_hidl_getDebugInfo(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                      Parcel* _hidl_reply, TransactCallback _hidl_cb) {
    if (!_hidl_data.enforceInterface(IBase::descriptor)) return BAD_TYPE;
    // Also served by the stub, so the reported pid and pointer are those of the serving process.
    return serveWithCallback("getDebugInfo", _hidl_reply, _hidl_cb,
                             [&](auto cb) { return _hidl_this->getDebugInfo(cb); });
}

status_t BnHwBase::_hidl_notifySyspropsChanged(BnHwBase* _hidl_this, const Parcel& _hidl_data,
                                               Parcel* /*_hidl_reply*/,
                                               TransactCallback /*_hidl_cb*/) {
    if (!_hidl_data.enforceInterface(IBase::descriptor)) return BAD_TYPE;
    // One-way like setHALInstrumentation: no reply is written.
    Return<void> _hidl_ret = _hidl_this->getImpl()->notifySyspropsChanged();
    _hidl_ret.assertOk();
    return OK;
}

status_t BnHwBase::onTransact(uint32_t _hidl_code, const Parcel& _hidl_data, Parcel* _hidl_reply,
                              uint32_t _hidl_flags, TransactCallback _hidl_cb) {
    // Each code must arrive in its own mode: two-way methods sent one-way, and the two one-way
    // methods sent two-way, give UNKNOWN_ERROR.
    const bool oneway = (_hidl_flags & IBinder::FLAG_ONEWAY) != 0;
    switch (_hidl_code) {
        case kInterfaceChainCode:
            if (oneway) return UNKNOWN_ERROR;
            return _hidl_interfaceChain(this, _hidl_data, _hidl_reply, _hidl_cb);
        case kDebugCode:
            if (oneway) return UNKNOWN_ERROR;
            return _hidl_debug(this, _hidl_data, _hidl_reply, _hidl_cb);
        case kInterfaceDescriptorCode:
            if (oneway) return UNKNOWN_ERROR;
            return _hidl_interfaceDescriptor(this, _hidl_data, _hidl_reply, _hidl_cb);
        case kGetHashChainCode:
            if (oneway) return UNKNOWN_ERROR;
            return _hidl_getHashChain(this, _hidl_data, _hidl_reply, _hidl_cb);
        case kSetHALInstrumentationCode:
            if (!oneway) return UNKNOWN_ERROR;
            return _hidl_setHALInstrumentation(this, _hidl_data, _hidl_reply, _hidl_cb);
        case kPingCode:
            if (oneway) return UNKNOWN_ERROR;
            return _hidl_ping(this, _hidl_data, _hidl_reply, _hidl_cb);
        case kGetDebugInfoCode:
            if (oneway) return UNKNOWN_ERROR;
            return _hidl_getDebugInfo(this, _hidl_data, _hidl_reply, _hidl_cb);
        case kNotifySyspropsChangedCode:
            if (!oneway) return UNKNOWN_ERROR;
            return _hidl_notifySyspropsChanged(this, _hidl_data, _hidl_reply, _hidl_cb);
        default:
            // Codes outside the base operations give UNKNOWN_TRANSACTION.
            return UNKNOWN_TRANSACTION;
    }
}

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
