// Reply status, strings in parcels, interface objects as binders, death recipients.
#include <hidl/HidlBinderSupport.h>

#include <android/hidl/base/1.0/BnHwBase.h>
#include <hwbinder/ProcessState.h>

namespace android {
namespace hardware {

using ::android::hidl::base::V1_0::IBase;

status_t writeToParcel(const Status& s, Parcel* parcel) {
    // An OK status is written as the exception code alone; any other status also carries the
    // transaction error and the message.
    status_t err = parcel->writeInt32(s.exceptionCode());
    if (err != OK || s.isOk()) return err;
    err = parcel->writeInt32(s.transactionError());
    if (err != OK) return err;
    return parcel->writeCString(s.exceptionMessage().c_str());
}

status_t readFromParcel(Status* s, const Parcel& parcel) {
    int32_t exception;
    status_t err = parcel.readInt32(&exception);
    if (err != OK) return err;
    // Mirrors writeToParcel: for EX_NONE only one int is read.
    if (exception == Status::EX_NONE) {
        *s = Status::ok();
        return OK;
    }
    int32_t transactionError;
    const char* message = nullptr;
    if ((err = parcel.readInt32(&transactionError)) != OK) return err;
    if ((err = parcel.readCString(&message)) != OK) return err;
    // For a transaction failure the message is dropped and the error is kept, with OK turned into
    // FAILED_TRANSACTION so the status never reads as success.
    if (exception == Status::EX_TRANSACTION_FAILED) {
        *s = Status::fromStatusT(transactionError == OK ? FAILED_TRANSACTION : transactionError);
    } else {
        *s = Status::fromExceptionCode(exception, message);
    }
    return OK;
}

status_t writeEmbeddedToParcel(const hidl_string& string, Parcel* parcel, size_t parentHandle,
                               size_t parentOffset) {
    // Writes size plus one bytes so the terminating zero travels with the text; "abc" sends 4
    // bytes, placed at the buffer field inside the parent object.
    return parcel->writeEmbeddedBuffer(string.c_str(), string.size() + 1, nullptr, parentHandle,
                                       parentOffset + hidl_string::kOffsetOfBuffer);
}

status_t readEmbeddedFromParcel(const hidl_string& string, const Parcel& parcel,
                                size_t parentHandle, size_t parentOffset) {
    const void* out = nullptr;
    // Reads the same size plus one bytes at the same place that writeEmbeddedToParcel used.
    status_t err = parcel.readEmbeddedBuffer(string.size() + 1, nullptr, parentHandle,
                                             parentOffset + hidl_string::kOffsetOfBuffer, &out);
    if (err != OK) return err;
    // The object must point at exactly this buffer, and the buffer must end in its zero.
    if (out != static_cast<const void*>(string.c_str()) ||
        static_cast<const char*>(out)[string.size()] != '\0') {
        return BAD_VALUE;
    }
    return OK;
}

sp<IBinder> getOrCreateCachedBinder(IBase* ifacePtr) {
    // A null interface gives a null binder.
    if (ifacePtr == nullptr) return nullptr;
    if (ifacePtr->isRemote()) {
        // A remote interface already has a binder, its proxy's remote(); an object that is not a
        // BpHwRefBase gives null.
        auto* proxy = dynamic_cast<BpHwRefBase*>(ifacePtr);
        return proxy != nullptr ? proxy->remote() : nullptr;
    }
    std::string descriptor;
    // The descriptor picks the stub constructor; if it can't be fetched, no binder is made.
    Return<void> ret = ifacePtr->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; });
    if (!ret.isOk()) return nullptr;

    // One stub per implementation: made under the map's lock so two threads agree on it.
    details::gBnMap->lock();
    // The map holds weak references, so it doesn't keep a stub alive; once the last strong
    // reference goes, promote gives null and a new stub is made here.
    sp<IBinder> binder = details::gBnMap->getLocked(ifacePtr).promote();
    if (binder == nullptr) {
        auto constructor = details::getBnConstructorMap().get(descriptor, nullptr);
        // An unregistered descriptor leaves binder null, and nothing is stored.
        if (constructor != nullptr) {
            binder = constructor(static_cast<void*>(ifacePtr));
            details::gBnMap->setLocked(ifacePtr, static_cast<BHwBinder*>(binder.get()));
        }
    }
    details::gBnMap->unlock();
    return binder;
}

hidl_binder_death_recipient::hidl_binder_death_recipient(const sp<hidl_death_recipient>& recipient,
                                                         uint64_t cookie, const sp<IBase>& base)
    : mRecipient(recipient), mCookie(cookie), mBase(base) {}

void hidl_binder_death_recipient::binderDied(const wp<IBinder>& /*who*/) {
    // The recipient is held weakly; if it is already gone, the death is dropped.
    sp<hidl_death_recipient> recipient = mRecipient.promote();
    // The recipient gets the cookie and interface given at link time.
    if (recipient != nullptr) recipient->serviceDied(mCookie, mBase);
}

wp<hidl_death_recipient> hidl_binder_death_recipient::getRecipient() {
    return mRecipient;
}

namespace details {

bool DeathRecipientList::link(IBinder* remote, const sp<hidl_death_recipient>& recipient,
                              uint64_t cookie, const sp<IBase>& base) {
    if (recipient == nullptr) return false;
    // The process thread pool is started before linking.
    ProcessState::self()->startThreadPool();
    sp<hidl_binder_death_recipient> adapter =
        new hidl_binder_death_recipient(recipient, cookie, base);
    std::lock_guard<std::mutex> guard(mMutex);
    mRecipients.push_back(adapter);
    // The adapter is kept in mRecipients so unlink can find it by its recipient.
    return remote->linkToDeath(adapter) == OK;
}

bool DeathRecipientList::unlink(IBinder* remote, const sp<hidl_death_recipient>& recipient) {
    std::lock_guard<std::mutex> guard(mMutex);
    // Searched from the back, so of two links with the same recipient the newest is removed first.
    for (auto it = mRecipients.rbegin(); it != mRecipients.rend(); ++it) {
        if ((*it)->getRecipient().promote() == recipient) {
            status_t status = remote->unlinkToDeath(*it);
            // std::next(it).base() is the forward iterator to the element that it points at.
            mRecipients.erase(std::next(it).base());
            return status == OK;
        }
    }
    return false;
}

Return<bool> canCastInterface(IBase* iface, const char* castTo, bool emitError) {
    if (iface == nullptr) return false;
    // Everything is an IBase.
    if (strcmp(castTo, IBase::descriptor) == 0) return true;
    bool canCast = false;
    // Any name other than IBase needs a remote call; the match is an exact string comparison
    // against each name in the chain.
    Return<void> ret = iface->interfaceChain([&](const hidl_vec<hidl_string>& types) {
        for (size_t i = 0; i < types.size(); ++i) {
            if (types[i] == castTo) {
                canCast = true;
                break;
            }
        }
    });
    if (!ret.isOk()) {
        // With emitError the transport failure is returned as the status; otherwise it reads as
        // false.
        if (emitError) return Return<bool>(ret.status());
        return false;
    }
    return canCast;
}

}  // namespace details
}  // namespace hardware
}  // namespace android
