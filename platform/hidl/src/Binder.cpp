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
    bool called = false;
    TransactCallback tracked = nullptr;
    if (callback) {
        tracked = [&called, &callback](Parcel& r) {
            called = true;
            callback(r);
        };
    }
    status_t err = onTransact(code, data, reply, flags, tracked);
    // A stub without results leaves its reply to be sent here.
    if (err == OK && callback && !called && (flags & FLAG_ONEWAY) == 0 && reply != nullptr) {
        callback(*reply);
    }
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
