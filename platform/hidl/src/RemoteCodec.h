// The binder codec for parcels that cross to another process (see Runtime.h for the
// reference counting it takes part in).
//
// Wire record of a binder (24 bytes): kind (0 null, 1 object), owner pid, owner token,
// object id.
#pragma once

#include <vector>

#include <hwbinder/Parcel.h>

#include "Runtime.h"

namespace android {
namespace hardware {
namespace details {

class RemoteCodec : public BinderCodec {
  public:
    // peer: the process on the other side of the connection the parcel travels on.
    explicit RemoteCodec(const PeerId& peer) : mPeer(peer) {}

    status_t flattenBinder(const sp<IBinder>& binder, uint8_t* out) override;
    status_t unflattenBinder(const uint8_t* in, sp<IBinder>* out) override;

    // Before the flattened parcel is sent: announces the references to other processes'
    // objects to their owners (references to own objects were credited while flattening).
    void commit();
    // The parcel could not be flattened or sent: takes the own objects' credits back.
    void rollback();

  private:
    PeerId mPeer;
    std::vector<uint64_t> mLocalCredits;
    std::vector<sp<BpHwBinder>> mForwarded;
};

}  // namespace details
}  // namespace hardware
}  // namespace android
