/*
 * Builds the test servers for the plain P2P supplicant, the vendor supplicant, the vendor STA
 * interface, face unlock and recovery, plus the answer functions that compute every reply from the
 * arguments. The tests call the same answer functions to predict what crosses the wire. The
 * P2pMethods template holds the inherited supplicant methods, so the plain server and the vendor
 * subclass share one body. Each server keeps a borrowed call counter and a silent flag from
 * Behaviour, and the Make functions are the only way callers get one. Methods bump the counter
 * before doing anything else, including silent early returns.
 */
#include "extension_services.h"

#include <functional>
#include <sstream>

namespace extension_test {

namespace answer {

// Fields come out in argument order, separated by '|'. The text is preceded by its length, so a
// '|' or an empty string inside it still parses. For example, address {1,2,3,4,5,6}, method 0,
// text "ab", flags true/false and values 7, 0 give "1:2:3:4:5:6:0|2|ab|10|7|0".
std::string Connect(const hidl_array<uint8_t, 6>& address, WpsProvisionMethod method,
                    const std::string& text, bool flag1, bool flag2, uint32_t value1,
                    uint32_t value2) {
    std::ostringstream out;
    // The int cast makes a uint8_t print as a decimal number rather than as a character; every
    // byte, including the sixth, is followed by ':'.
    for (size_t i = 0; i < 6; ++i) out << static_cast<int>(address[i]) << ":";
    out << static_cast<uint32_t>(method) << "|" << text.size() << "|" << text << "|" << flag1
        << flag2 << "|" << value1 << "|" << value2;
    return out.str();
}

// The code is always FAILURE_ARGS_INVALID, so the status code never tells which method answered;
// only the text does.
sup::SupplicantStatus Status(const std::string& what) {
    return {sup::SupplicantStatusCode::FAILURE_ARGS_INVALID, what};
}

uint32_t NetworkId() {
    return 0xFEDCBA98u;
}

// Any byte is cast straight into the status code, including values that are not named enumerators.
// Value 3 gives code 3 and text "qpower 3".
wifi::WifiStatus QPower(uint8_t value) {
    return {static_cast<wifi::WifiStatusCode>(value), "qpower " + std::to_string(value)};
}

// Only bit 0 survives, so the result is the XOR of the low bits of the handle's high half, its low
// half and value. For handle 0x0123456789ABCDEF and value 7, the bits are 1^1^1, which gives true.
bool FaceBool(uint64_t handle, uint32_t value) {
    return ((handle >> 32) ^ handle ^ value) & 1;
}

// Everything is summed as double: handle mod 1000, twice v1, three times v2, v3, half of v4, and
// each byte of data. FppScore(1234, 1, 1, 0, {}, 2) is 234 + 2 + 3 + 0 + 1 = 240.
double FppScore(uint64_t handle, float v1, float v2, int32_t v3, const hidl_vec<uint8_t>& data,
                uint32_t v4) {
    double sum = static_cast<double>(handle % 1000) + v1 * 2.0 + v2 * 3.0 + v3 + v4 * 0.5;
    for (uint8_t b : data) sum += b;
    return sum;
}

// The sum is kept in double, so v2 larger than v1 gives a negative term instead of unsigned
// wraparound.
double StScore(uint64_t handle, const hidl_vec<uint8_t>& data, const hidl_vec<float>& f1,
               const hidl_vec<float>& f2, uint32_t v1, uint32_t v2) {
    double sum = static_cast<double>(handle % 1000) + v1 - static_cast<double>(v2);
    for (uint8_t b : data) sum += b * 0.25;
    for (float f : f1) sum += f;
    for (float f : f2) sum -= 2.0 * f;
    // The element counts are weighted by 1000, 100 and 10, so a vector that arrives with the wrong
    // length moves the score by a whole step. With 5 bytes, 3 floats and none, the counts add
    // 5300.
    return sum + data.size() * 1000.0 + f1.size() * 100.0 + f2.size() * 10.0;
}

// The frame is v1 mod 64 bytes long, so it never exceeds 63 bytes and v1 of 64 gives an empty
// frame. Byte i is the low 8 bits of handle + i*v2 + v3 - v4, computed with unsigned wraparound.
// For a handle whose low byte is 0xEF and v2=3, v3=2, v4=1, the bytes start 240, 243, 246.
std::vector<uint8_t> Frame(uint64_t handle, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4) {
    std::vector<uint8_t> out(v1 % 64);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(handle + i * v2 + v3 - v4);
    return out;
}

// v1 becomes the high 32 bits and v2 the low 32. (1, 0xFFFFFFFF) gives 0x00000001FFFFFFFF.
uint64_t OpenHandle(uint32_t v1, uint32_t v2) {
    return (static_cast<uint64_t>(v1) << 32) | v2;
}

// This is false only when handle + bytes + v1 is a multiple of 3.
bool Save(uint64_t handle, size_t bytes, uint32_t v1) {
    return (handle + bytes + v1) % 3 != 0;
}

// Equal inputs, including two empty strings, give WRONG_PASSWORD. Otherwise the code is the first
// size times 16 plus the second size, which need not be a named enumerator. "password" and "blob"
// give 8*16+4 = 132.
KeystoreStatusCode Unwrap(const std::string& input1, const std::string& input2) {
    return input1 == input2 ? KeystoreStatusCode::WRONG_PASSWORD
                            : static_cast<KeystoreStatusCode>(input1.size() * 16 + input2.size());
}

recovery::IVelmoraRecovery::spresult UnwrapResult(const std::string& input1,
                                                  const std::string& input2) {
    recovery::IVelmoraRecovery::spresult out;
    // The top bit is always set, so a signed or truncated 64-bit transfer shows up in the id.
    out.secureUserId = 0x8000000000000001ull + input1.size();
    std::vector<uint8_t> data(input2.begin(), input2.end());
    // The data is input2 as is, followed by input1 reversed. "password" and "blob" give
    // "blobdrowssap", 12 bytes, and two empty inputs give empty data.
    data.insert(data.end(), input1.rbegin(), input1.rend());
    out.data = data;
    return out;
}

}  // namespace answer

namespace {

// A null counter is allowed and simply disables counting.
void Count(std::atomic<int>* calls) {
    if (calls != nullptr) ++*calls;
}

// The methods the supplicant parents declare, answering their own name as the status text.
#define SUPPLICANT_STATUS_ONLY(name)                          \
    Return<void> name(typename Base::name##_cb cb) override { \
        Count(mCalls);                                        \
        cb(answer::Status(#name));                            \
        return Void();                                        \
    }

// Base is the interface to implement, so the callback types are dependent names and need typename.
// Silence does not apply to any method in this template; only subclasses read mSilent.
template <typename Base>
class P2pMethods : public Base {
  public:
    P2pMethods(sp<sup::ISupplicantNetwork> network, Behaviour behaviour)
        : mNetwork(std::move(network)), mCalls(behaviour.calls), mSilent(behaviour.silent) {}

    SUPPLICANT_STATUS_ONLY(getName)
    SUPPLICANT_STATUS_ONLY(getType)
    Return<void> addNetwork(typename Base::addNetwork_cb cb) override {
        Count(mCalls);
        // This answers the network given at construction, which is null for MakePlainP2p and for
        // the Behaviour overload of MakeVmSupplicant.
        cb(answer::Status("addNetwork"), mNetwork);
        return Void();
    }
    SUPPLICANT_STATUS_ONLY(removeNetwork)
    Return<void> getNetwork(typename Base::getNetwork_cb cb) override {
        Count(mCalls);
        cb(answer::Status("getNetwork"), mNetwork);
        return Void();
    }
    SUPPLICANT_STATUS_ONLY(listNetworks)
    SUPPLICANT_STATUS_ONLY(setWpsDeviceName)
    SUPPLICANT_STATUS_ONLY(setWpsDeviceType)
    SUPPLICANT_STATUS_ONLY(setWpsManufacturer)
    SUPPLICANT_STATUS_ONLY(setWpsModelName)
    SUPPLICANT_STATUS_ONLY(setWpsModelNumber)
    SUPPLICANT_STATUS_ONLY(setWpsSerialNumber)
    SUPPLICANT_STATUS_ONLY(setWpsConfigMethods)
    Return<void> registerCallback(const sp<sup::ISupplicantP2pIfaceCallback>& callback,
                                  typename Base::registerCallback_cb cb) override {
        Count(mCalls);
        // A null callback is reported in the text, so a test can tell whether the interface object
        // crossed the process boundary.
        cb(answer::Status(callback == nullptr ? "no callback" : "registerCallback"));
        return Void();
    }
    SUPPLICANT_STATUS_ONLY(getDeviceAddress)
    SUPPLICANT_STATUS_ONLY(setSsidPostfix)
    SUPPLICANT_STATUS_ONLY(setGroupIdle)
    SUPPLICANT_STATUS_ONLY(setPowerSave)
    SUPPLICANT_STATUS_ONLY(find)
    SUPPLICANT_STATUS_ONLY(stopFind)
    SUPPLICANT_STATUS_ONLY(flush)
    Return<void> connect(const hidl_array<uint8_t, 6>& peerAddress,
                         WpsProvisionMethod provisionMethod, const hidl_string& preSelectedPin,
                         bool joinExistingGroup, bool persistent, uint32_t goIntent,
                         typename Base::connect_cb cb) override {
        Count(mCalls);
        // The plain connect has no second value, so 0 fills the last field and its answer always
        // ends in "|0".
        cb(answer::Status("connect"), answer::Connect(peerAddress, provisionMethod, preSelectedPin,
                                                      joinExistingGroup, persistent, goIntent, 0));
        return Void();
    }
    SUPPLICANT_STATUS_ONLY(cancelConnect)
    SUPPLICANT_STATUS_ONLY(provisionDiscovery)
    SUPPLICANT_STATUS_ONLY(addGroup)
    SUPPLICANT_STATUS_ONLY(removeGroup)
    SUPPLICANT_STATUS_ONLY(reject)
    SUPPLICANT_STATUS_ONLY(invite)
    SUPPLICANT_STATUS_ONLY(reinvoke)
    SUPPLICANT_STATUS_ONLY(configureExtListen)
    SUPPLICANT_STATUS_ONLY(setListenChannel)
    SUPPLICANT_STATUS_ONLY(setDisallowedFrequencies)
    SUPPLICANT_STATUS_ONLY(getSsid)
    SUPPLICANT_STATUS_ONLY(getGroupCapability)
    SUPPLICANT_STATUS_ONLY(addBonjourService)
    SUPPLICANT_STATUS_ONLY(removeBonjourService)
    SUPPLICANT_STATUS_ONLY(addUpnpService)
    SUPPLICANT_STATUS_ONLY(removeUpnpService)
    SUPPLICANT_STATUS_ONLY(flushServices)
    SUPPLICANT_STATUS_ONLY(requestServiceDiscovery)
    SUPPLICANT_STATUS_ONLY(cancelServiceDiscovery)
    SUPPLICANT_STATUS_ONLY(setMiracastMode)
    SUPPLICANT_STATUS_ONLY(startWpsPbc)
    SUPPLICANT_STATUS_ONLY(startWpsPinKeypad)
    SUPPLICANT_STATUS_ONLY(startWpsPinDisplay)
    SUPPLICANT_STATUS_ONLY(cancelWps)
    SUPPLICANT_STATUS_ONLY(enableWfd)
    SUPPLICANT_STATUS_ONLY(setWfdDeviceInfo)
    SUPPLICANT_STATUS_ONLY(createNfcHandoverRequestMessage)
    SUPPLICANT_STATUS_ONLY(createNfcHandoverSelectMessage)
    SUPPLICANT_STATUS_ONLY(reportNfcHandoverResponse)
    SUPPLICANT_STATUS_ONLY(reportNfcHandoverInitiation)
    SUPPLICANT_STATUS_ONLY(saveConfig)

  protected:
    sp<sup::ISupplicantNetwork> mNetwork;
    // This pointer is borrowed: the counter belongs to the creator and must outlive the server.
    std::atomic<int>* mCalls;
    bool mSilent;
};

// This inherits every supplicant stub and adds the vendor-only methods, each of which encodes its
// arguments in the status text.
class VmSupplicant : public P2pMethods<vmsup::IVmSupplicantP2pIface> {
  public:
    using P2pMethods::P2pMethods;

    Return<void> p2pConnect(const hidl_array<uint8_t, 6>& peerAddress,
                            WpsProvisionMethod provisionMethod, const hidl_string& text, bool flag1,
                            bool flag2, uint32_t value1, uint32_t value2,
                            p2pConnect_cb cb) override {
        Count(mCalls);
        cb(answer::Status("p2pConnect"),
           answer::Connect(peerAddress, provisionMethod, text, flag1, flag2, value1, value2));
        return Void();
    }
    Return<void> p2pFind(uint32_t value1, uint32_t value2, p2pFind_cb cb) override {
        Count(mCalls);
        // When silent, the call is counted but the callback is never invoked.
        if (mSilent) return Void();
        cb(answer::Status("p2pFind " + std::to_string(value1) + " " + std::to_string(value2)));
        return Void();
    }
    Return<void> setOperChannel(uint32_t value1, uint32_t value2, uint32_t value3,
                                setOperChannel_cb cb) override {
        Count(mCalls);
        cb(answer::Status("setOperChannel " + std::to_string(value1) + " " +
                          std::to_string(value2) + " " + std::to_string(value3)));
        return Void();
    }
    Return<void> setNetworkVariable(uint32_t networkId, const hidl_string& variableName,
                                    const hidl_string& variableValue,
                                    setNetworkVariable_cb cb) override {
        Count(mCalls);
        // The brackets mark where the name and value start and end, so empty strings show up as
        // "[]".
        cb(answer::Status("setNetworkVariable " + std::to_string(networkId) + " [" +
                          std::string(variableName) + "]=[" + std::string(variableValue) + "]"));
        return Void();
    }
    Return<void> addP2pNetwork(addP2pNetwork_cb cb) override {
        Count(mCalls);
        // The id is a fixed constant, so the client can check the extra uint32 that follows the
        // status.
        cb(answer::Status("addP2pNetwork"), answer::NetworkId());
        return Void();
    }
};

// The methods the Wi-Fi parents declare, answering their own name as the status text.
#define WIFI_STATUS_ONLY(name)                                                  \
    Return<void> name(name##_cb cb) override {                                  \
        Count(mCalls);                                                          \
        cb(wifi::WifiStatus{wifi::WifiStatusCode::ERROR_NOT_SUPPORTED, #name}); \
        return Void();                                                          \
    }

// The stubs use the nested _cb names directly because this class is not a template. They all
// answer ERROR_NOT_SUPPORTED, except registerEventCallback, which answers SUCCESS.
class VmWifiSta : public wifi2::IVmWifiStaIface {
  public:
    explicit VmWifiSta(Behaviour behaviour) : mCalls(behaviour.calls), mSilent(behaviour.silent) {}

    WIFI_STATUS_ONLY(getType)
    WIFI_STATUS_ONLY(getName)
    Return<void> registerEventCallback(const sp<wifi::IWifiStaIfaceEventCallback>& callback,
                                       registerEventCallback_cb cb) override {
        Count(mCalls);
        cb(wifi::WifiStatus{wifi::WifiStatusCode::SUCCESS,
                            callback == nullptr ? "no callback" : "registerEventCallback"});
        return Void();
    }
    WIFI_STATUS_ONLY(getCapabilities)
    WIFI_STATUS_ONLY(getApfPacketFilterCapabilities)
    WIFI_STATUS_ONLY(installApfPacketFilter)
    WIFI_STATUS_ONLY(getBackgroundScanCapabilities)
    WIFI_STATUS_ONLY(getValidFrequenciesForBand)
    WIFI_STATUS_ONLY(startBackgroundScan)
    WIFI_STATUS_ONLY(stopBackgroundScan)
    WIFI_STATUS_ONLY(enableLinkLayerStatsCollection)
    WIFI_STATUS_ONLY(disableLinkLayerStatsCollection)
    WIFI_STATUS_ONLY(getLinkLayerStats)
    WIFI_STATUS_ONLY(startRssiMonitoring)
    WIFI_STATUS_ONLY(stopRssiMonitoring)
    WIFI_STATUS_ONLY(getRoamingCapabilities)
    WIFI_STATUS_ONLY(configureRoaming)
    WIFI_STATUS_ONLY(setRoamingState)
    WIFI_STATUS_ONLY(enableNdOffload)
    WIFI_STATUS_ONLY(startSendingKeepAlivePackets)
    WIFI_STATUS_ONLY(stopSendingKeepAlivePackets)
    WIFI_STATUS_ONLY(setScanningMacOui)
    WIFI_STATUS_ONLY(startDebugPacketFateMonitoring)
    WIFI_STATUS_ONLY(getDebugTxPacketFates)
    WIFI_STATUS_ONLY(getDebugRxPacketFates)
    WIFI_STATUS_ONLY(readApfPacketFilterData)
    WIFI_STATUS_ONLY(setMacAddress)
    WIFI_STATUS_ONLY(getLinkLayerStats_1_3)
    WIFI_STATUS_ONLY(getFactoryMacAddress)
    Return<void> setQPower(uint8_t value, setQPower_cb cb) override {
        Count(mCalls);
        // When silent, the callback is skipped, just as in p2pFind.
        if (mSilent) return Void();
        cb(answer::QPower(value));
        return Void();
    }

  private:
    std::atomic<int>* mCalls;
    bool mSilent;
};

class FaceUnlock : public face::IFaceUnlockNativeService {
  public:
    explicit FaceUnlock(Behaviour behaviour) : mCalls(behaviour.calls), mSilent(behaviour.silent) {}

    Return<bool> clearFaceFramesFromTEE(uint64_t handle, uint32_t value1) override {
        Count(mCalls);
        return answer::FaceBool(handle, value1);
    }
    Return<bool> clearFeaturesFromTEE(uint64_t handle, uint32_t value1) override {
        Count(mCalls);
        // This negates the same formula as clearFaceFramesFromTEE, so identical arguments give
        // opposite answers from the two methods.
        return !answer::FaceBool(handle, value1);
    }
    Return<void> closeFaceFrameTEE(uint64_t, uint32_t) override {
        Count(mCalls);
        return Void();
    }
    Return<void> closeFeatureTEE(uint64_t, uint32_t) override {
        Count(mCalls);
        return Void();
    }
    Return<double> compareFppFeatureInTEE(uint64_t handle, float value1, float value2,
                                          int32_t value3, const hidl_vec<uint8_t>& featureData,
                                          uint32_t value4) override {
        Count(mCalls);
        return answer::FppScore(handle, value1, value2, value3, featureData, value4);
    }
    Return<double> compareSTFeatureInTEE(uint64_t handle, const hidl_vec<uint8_t>& featureData,
                                         const hidl_vec<float>& floatValues1,
                                         const hidl_vec<float>& floatValues2, uint32_t value1,
                                         uint32_t value2) override {
        Count(mCalls);
        return answer::StScore(handle, featureData, floatValues1, floatValues2, value1, value2);
    }
    Return<void> getFaceFrameFromTEE(uint64_t handle, uint32_t value1, uint32_t value2,
                                     uint32_t value3, uint32_t value4,
                                     getFaceFrameFromTEE_cb cb) override {
        Count(mCalls);
        if (mSilent) return Void();
        cb(answer::Frame(handle, value1, value2, value3, value4));
        return Void();
    }
    Return<uint32_t> getVersion() override {
        Count(mCalls);
        return answer::kFaceVersion;
    }
    Return<uint64_t> openFaceFrameTEE(uint32_t value1, uint32_t value2) override {
        Count(mCalls);
        return answer::OpenHandle(value1, value2);
    }
    Return<uint64_t> openFeatureTEE(uint32_t value1, uint32_t value2) override {
        Count(mCalls);
        // The arguments are swapped relative to openFaceFrameTEE, so (2, 3) gives
        // 0x0000000300000002.
        return answer::OpenHandle(value2, value1);
    }
    Return<bool> saveFaceFrameToTEE(uint64_t handle, uint32_t value1,
                                    const hidl_vec<uint8_t>& frameData, uint32_t value2,
                                    uint32_t value3, uint32_t value4) override {
        Count(mCalls);
        // The four uint32 values are added in uint32 before reaching Save, so their sum can wrap.
        return answer::Save(handle, frameData.size(), value1 + value2 + value3 + value4);
    }
    Return<bool> saveFeatureToTEE(uint64_t handle, const hidl_vec<uint8_t>& featureData,
                                  uint32_t value1) override {
        Count(mCalls);
        return answer::Save(handle, featureData.size(), value1);
    }

  private:
    std::atomic<int>* mCalls;
    bool mSilent;
};

class Recovery : public recovery::IVelmoraRecovery {
  public:
    explicit Recovery(Behaviour behaviour) : mCalls(behaviour.calls), mSilent(behaviour.silent) {}

    Return<void> unwrapSyntheticPasswordBlob(const hidl_string& input1, const hidl_string& input2,
                                             unwrapSyntheticPasswordBlob_cb cb) override {
        Count(mCalls);
        if (mSilent) return Void();
        // The code and the result both come from the two inputs, and the callback is not invoked
        // at all when silent.
        cb(answer::Unwrap(input1, input2), answer::UnwrapResult(input1, input2));
        return Void();
    }

  private:
    std::atomic<int>* mCalls;
    bool mSilent;
};

}  // namespace

// This server has no network, no counter and is never silent.
sp<sup::ISupplicantP2pIface> MakePlainP2p() {
    return new P2pMethods<sup::ISupplicantP2pIface>(nullptr, {});
}

sp<vmsup::IVmSupplicantP2pIface> MakeVmSupplicant(Behaviour behaviour) {
    return new VmSupplicant(nullptr, behaviour);
}

sp<vmsup::IVmSupplicantP2pIface> MakeVmSupplicant(sp<sup::ISupplicantNetwork> network,
                                                  std::atomic<int>* calls) {
    // This overload is never silent.
    return new VmSupplicant(std::move(network), Behaviour{calls, false});
}

sp<wifi2::IVmWifiStaIface> MakeVmWifiSta(Behaviour behaviour) {
    return new VmWifiSta(behaviour);
}

sp<face::IFaceUnlockNativeService> MakeFaceUnlock(Behaviour behaviour) {
    return new FaceUnlock(behaviour);
}

sp<recovery::IVelmoraRecovery> MakeRecovery(Behaviour behaviour) {
    return new Recovery(behaviour);
}

}  // namespace extension_test
