// BHwBinder: the base of every object served to other processes (the stubs derive from it),
// and BpHwRefBase: the part of a proxy that keeps its remote binder.
#pragma once

#include <atomic>

#include <hwbinder/IBinder.h>

namespace android {
namespace hardware {

namespace details {
// Set by the transport (never on the wire) when the caller is another process.
constexpr uint32_t kFlagRemoteCaller = 0x80000000u;
}  // namespace details

class VENDOR_EXPORT BHwBinder : public IBinder {
  public:
    BHwBinder();

    // Runs onTransact. The reply is handed over (to callback) once: when the stub calls its
    // callback, or, for a two-way transaction whose onTransact returned OK without calling
    // it, right after: a stub that has no results leaves the sending of its reply to this.
    // For a caller in this process the reply is made self-contained when handed over.
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0,
                      TransactCallback callback = nullptr) final;

    // A local object never dies: both return INVALID_OPERATION.
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;

    BHwBinder* localBinder() override;

    // Scheduling of the threads that serve this object; recorded, reported by the getters.
    void setMinSchedulerPolicy(int policy, int priority);
    int getMinSchedulerPolicy() const { return mSchedPolicy; }
    int getMinSchedulerPriority() const { return mSchedPriority; }
    // Whether the caller's security context is wanted; recorded only.
    void setRequestingSid(bool requestSid) { mRequestingSid = requestSid; }
    bool isRequestingSid() const { return mRequestingSid; }

    // The id under which the transport exports this object (0 until first exported).
    std::atomic<uint64_t> mObjectId{0};

  protected:
    ~BHwBinder() override;

    virtual status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                uint32_t flags = 0, TransactCallback callback = nullptr);

  private:
    int mSchedPolicy = 0;  // SCHED_NORMAL
    int mSchedPriority = 0;
    bool mRequestingSid = false;
};

class VENDOR_EXPORT BpHwRefBase : public virtual RefBase {
  protected:
    explicit BpHwRefBase(const sp<IBinder>& o);
    ~BpHwRefBase() override;

  public:
    IBinder* remote() const { return mRemote.get(); }

  private:
    sp<IBinder> mRemote;
};

}  // namespace hardware
}  // namespace android
