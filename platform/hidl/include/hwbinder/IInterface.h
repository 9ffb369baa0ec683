// IInterface and BpInterface: how a proxy class reaches the binder it calls.
#pragma once

#include <hwbinder/Binder.h>

namespace android {
namespace hardware {

class VENDOR_EXPORT IInterface : public virtual RefBase {
  public:
    IInterface();
    // The binder behind a proxy (null for an object that is not a proxy).
    static sp<IBinder> asBinder(const IInterface* iface);
    static sp<IBinder> asBinder(const sp<IInterface>& iface);

  protected:
    ~IInterface() override;
    virtual IBinder* onAsBinder() = 0;
};

// A proxy of INTERFACE: the interface, plus the remote binder it transacts on.
template <typename INTERFACE>
class BpInterface : public INTERFACE, public IInterface, public BpHwRefBase {
  public:
    explicit BpInterface(const sp<IBinder>& remote) : BpHwRefBase(remote) {}

  protected:
    IBinder* onAsBinder() override { return remote(); }
};

}  // namespace hardware
}  // namespace android
