// IBinder, BHwBinder, BpHwRefBase and IInterface.
#include <hwbinder/Binder.h>
#include <hwbinder/IInterface.h>
#include <hwbinder/Parcel.h>

namespace android {
namespace hardware {

IBinder::IBinder() : RefBase() {}
IBinder::~IBinder() = default;

BHwBinder* IBinder::localBinder() {
    return nullptr;
}

BpHwBinder* IBinder::remoteBinder() {
    return nullptr;
}

BHwBinder::BHwBinder() = default;
BHwBinder::~BHwBinder() = default;

status_t BHwBinder::transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                             TransactCallback callback) {
    const bool remoteCaller = (flags & details::kFlagRemoteCaller) != 0;
    flags &= ~details::kFlagRemoteCaller;
    bool called = false;
    // The reply may point at results that live only while the stub hands it over. For a
    // caller in this process it is made self-contained right then (the transport flattens
    // it for a caller in another process at the same moment).
    TransactCallback handOver = [&](Parcel& r) {
        if (called) return;
        called = true;
        if (!remoteCaller) r.setDataPosition(0);
        if (callback) callback(r);
    };
    Parcel discarded;  // a one-way caller passes no reply parcel
    if (reply == nullptr) reply = &discarded;
    status_t err = onTransact(code, data, reply, flags, handOver);
    // A stub without results leaves its reply to be sent here.
    if (err == OK && !called && (flags & FLAG_ONEWAY) == 0) handOver(*reply);
    return err;
}

status_t BHwBinder::onTransact(uint32_t /*code*/, const Parcel& /*data*/, Parcel* /*reply*/,
                               uint32_t /*flags*/, TransactCallback /*callback*/) {
    return UNKNOWN_TRANSACTION;
}

status_t BHwBinder::linkToDeath(const sp<DeathRecipient>& /*recipient*/, void* /*cookie*/,
                                uint32_t /*flags*/) {
    return INVALID_OPERATION;
}

status_t BHwBinder::unlinkToDeath(const wp<DeathRecipient>& /*recipient*/, void* /*cookie*/,
                                  uint32_t /*flags*/, wp<DeathRecipient>* /*outRecipient*/) {
    return INVALID_OPERATION;
}

BHwBinder* BHwBinder::localBinder() {
    return this;
}

void BHwBinder::setMinSchedulerPolicy(int policy, int priority) {
    mSchedPolicy = policy;
    mSchedPriority = priority;
}

BpHwRefBase::BpHwRefBase(const sp<IBinder>& o) : mRemote(o) {}
BpHwRefBase::~BpHwRefBase() = default;

IInterface::IInterface() : RefBase() {}
IInterface::~IInterface() = default;

sp<IBinder> IInterface::asBinder(const IInterface* iface) {
    if (iface == nullptr) return nullptr;
    return const_cast<IInterface*>(iface)->onAsBinder();
}

sp<IBinder> IInterface::asBinder(const sp<IInterface>& iface) {
    return asBinder(iface.get());
}

}  // namespace hardware
}  // namespace android
