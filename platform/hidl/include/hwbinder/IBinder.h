// IBinder: an object that transactions can be sent to, local (BHwBinder) or in another
// process (BpHwBinder).
#pragma once

#include <cstdint>
#include <functional>

#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <vendor_export.h>

namespace android {
namespace hardware {

class BHwBinder;
class BpHwBinder;
class Parcel;

class VENDOR_EXPORT IBinder : public virtual RefBase {
  public:
    enum {
        FIRST_CALL_TRANSACTION = 0x00000001,
        LAST_CALL_TRANSACTION = 0x0effffff,
        // The one-way bit of the flags: the caller does not wait and gets no reply.
        FLAG_ONEWAY = 0x00000001,
    };

    // Called with the reply parcel when the reply is ready (before transact returns).
    using TransactCallback = std::function<void(Parcel&)>;

    IBinder();

    // Sends a transaction. Returns OK when a reply arrived (or, one-way, when the
    // transaction was handed on), the remote side's error when it sent no reply,
    // DEAD_OBJECT when the remote process is gone, or another transport error.
    virtual status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0,
                              TransactCallback callback = nullptr) = 0;

    class VENDOR_EXPORT DeathRecipient : public virtual RefBase {
      public:
        // Called once, on the runtime's death-watch thread, when the process behind `who`
        // has gone.
        virtual void binderDied(const wp<IBinder>& who) = 0;
    };

    // Registers recipient for the death of the remote process. OK, DEAD_OBJECT when it is
    // already dead, INVALID_OPERATION for a local binder (which never dies).
    virtual status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                                 uint32_t flags = 0) = 0;
    // Removes a registration made with the same recipient and cookie. OK, NAME_NOT_FOUND
    // when there is none, DEAD_OBJECT once the obituaries went out.
    virtual status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                                   uint32_t flags = 0,
                                   wp<DeathRecipient>* outRecipient = nullptr) = 0;

    virtual BHwBinder* localBinder();
    virtual BpHwBinder* remoteBinder();

  protected:
    virtual ~IBinder();
};

}  // namespace hardware
}  // namespace android
