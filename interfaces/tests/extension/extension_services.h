// Implementations of the four extension interfaces (and of the plain platform P2P interface)
// for tests. Every answer is computed from the arguments by the Answer functions, so a client
// can check both directions of a round trip; inherited methods answer a status whose text is
// the method's name, so a test sees which stub function served a code.
#pragma once

#include <atomic>
#include <string>

#include <android/hardware/wifi/1.0/IWifiStaIfaceEventCallback.h>
#include <android/hardware/wifi/supplicant/1.0/ISupplicantNetwork.h>
#include <android/hardware/wifi/supplicant/1.0/ISupplicantP2pIface.h>
#include <android/hardware/wifi/supplicant/1.0/ISupplicantP2pIfaceCallback.h>
#include <vendor/velmora/faceunlock/hal/1.0/IFaceUnlockNativeService.h>
#include <vendor/velmora/hardware/vmrecovery/1.0/IVelmoraRecovery.h>
#include <vendor/velmora/hardware/wifi/supplicant/1.0/IVmSupplicantP2pIface.h>
#include <vendor/velmora/hardware/wifi2/1.0/IVmWifiStaIface.h>

namespace extension_test {

using ::android::sp;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;

namespace sup = ::android::hardware::wifi::supplicant::V1_0;
namespace wifi = ::android::hardware::wifi::V1_0;
namespace vmsup = ::vendor::velmora::hardware::wifi::supplicant::V1_0;
namespace wifi2 = ::vendor::velmora::hardware::wifi2::V1_0;
namespace face = ::vendor::velmora::faceunlock::hal::V1_0;
namespace recovery = ::vendor::velmora::hardware::vmrecovery::V1_0;

using WpsProvisionMethod = sup::ISupplicantP2pIface::WpsProvisionMethod;
using KeystoreStatusCode = recovery::IVelmoraRecovery::KeystoreStatusCode;

// What the implementations answer.
namespace answer {
std::string Connect(const hidl_array<uint8_t, 6>& address, WpsProvisionMethod method,
                    const std::string& text, bool flag1, bool flag2, uint32_t value1,
                    uint32_t value2);
sup::SupplicantStatus Status(const std::string& what);
uint32_t NetworkId();
wifi::WifiStatus QPower(uint8_t value);
bool FaceBool(uint64_t handle, uint32_t value);
double FppScore(uint64_t handle, float v1, float v2, int32_t v3, const hidl_vec<uint8_t>& data,
                uint32_t v4);
double StScore(uint64_t handle, const hidl_vec<uint8_t>& data, const hidl_vec<float>& f1,
               const hidl_vec<float>& f2, uint32_t v1, uint32_t v2);
std::vector<uint8_t> Frame(uint64_t handle, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4);
constexpr uint32_t kFaceVersion = 0x00010002;
uint64_t OpenHandle(uint32_t v1, uint32_t v2);
bool Save(uint64_t handle, size_t bytes, uint32_t v1);
KeystoreStatusCode Unwrap(const std::string& input1, const std::string& input2);
recovery::IVelmoraRecovery::spresult UnwrapResult(const std::string& input1,
                                                  const std::string& input2);
}  // namespace answer

// A server of the plain platform P2P interface (no extension).
sp<sup::ISupplicantP2pIface> MakePlainP2p();

// How the implementations below behave. Each counts its calls in `calls` when given; a
// silent one returns from its own result-callback method (p2pFind, setQPower,
// getFaceFrameFromTEE, unwrapSyntheticPasswordBlob) without calling the callback.
struct Behaviour {
    std::atomic<int>* calls = nullptr;
    bool silent = false;
};

sp<vmsup::IVmSupplicantP2pIface> MakeVmSupplicant(Behaviour behaviour = {});
// A supplicant whose addNetwork and getNetwork answer `network`.
sp<vmsup::IVmSupplicantP2pIface> MakeVmSupplicant(sp<sup::ISupplicantNetwork> network,
                                                  std::atomic<int>* calls);

sp<wifi2::IVmWifiStaIface> MakeVmWifiSta(Behaviour behaviour = {});
sp<face::IFaceUnlockNativeService> MakeFaceUnlock(Behaviour behaviour = {});
sp<recovery::IVelmoraRecovery> MakeRecovery(Behaviour behaviour = {});

}  // namespace extension_test
