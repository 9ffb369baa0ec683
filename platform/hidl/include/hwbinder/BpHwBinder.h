// BpHwBinder: a binder served by another process. Made only by the transport, when a
// parcel brings a reference to a remote object; one object per remote object per process.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include <hwbinder/IBinder.h>

namespace android {
namespace hardware {
namespace details {
class RemoteEndpoint;
}

class VENDOR_EXPORT BpHwBinder : public IBinder {
  public:
    BpHwBinder(std::shared_ptr<details::RemoteEndpoint> endpoint, uint64_t objectId);

    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags = 0,
                      TransactCallback callback = nullptr) override;
    status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0) override;
    status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                           uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;
    BpHwBinder* remoteBinder() override;

    // False once the process serving the object is known to be gone.
    bool isAlive() const;
    // The pid of the serving process.
    int getServingPid() const;

    // Transport bookkeeping: references to this object received by this process.
    void adoptReference();
    // Runs the death recipients once (the transport calls it when the remote process died).
    void sendObituary();

    const std::shared_ptr<details::RemoteEndpoint>& endpoint() const { return mEndpoint; }
    uint64_t objectId() const { return mObjectId; }

  protected:
    ~BpHwBinder() override;

  private:
    struct Obituary {
        wp<DeathRecipient> recipient;
        sp<DeathRecipient> strong;
        void* cookie;
    };

    std::shared_ptr<details::RemoteEndpoint> mEndpoint;
    uint64_t mObjectId;
    std::atomic<uint32_t> mAdopted{0};

    std::mutex mLock;
    std::vector<Obituary> mObituaries;
    bool mObitsSent = false;
};

}  // namespace hardware
}  // namespace android
