// One table over the four extension packages of what each definition file decides: the codes
// of the chain and their order (one-way refused on every code with nothing called; code 0
// and the first code past the chain going to the base stub), the interface chain with its
// hash entries, the log tag, and castFrom from each ancestor.
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include <fstream>
#include <sstream>

#include <android/hardware/wifi/1.2/IWifiStaIface.h>
#include <android/hardware/wifi/1.3/IWifiStaIface.h>
#include <hidl/HidlBinderSupport.h>
#include <vendor/velmora/faceunlock/hal/1.0/BnHwFaceUnlockNativeService.h>
#include <vendor/velmora/hardware/vmrecovery/1.0/BnHwVelmoraRecovery.h>
#include <vendor/velmora/hardware/wifi/supplicant/1.0/BnHwVmSupplicantP2pIface.h>
#include <vendor/velmora/hardware/wifi2/1.0/BnHwVmWifiStaIface.h>

#include "extension_fixture.h"

namespace extension_test {
namespace {

using ::android::hardware::BHwBinder;
using ::android::hidl::base::V1_0::IBase;
namespace wifi12 = ::android::hardware::wifi::V1_2;
namespace wifi13 = ::android::hardware::wifi::V1_3;

using Digest = std::vector<uint8_t>;

// Copies a 32-byte SHA-256 digest, the form of each kHashDigest, into a vector.
Digest Of(const uint8_t* digest) {
    return Digest(digest, digest + 32);
}

// SHA-256 of a definition file of this tree.
Digest FileDigest(const std::string& relative) {
    // Reads the file whole and in binary so the digest covers its exact bytes; a missing file
    // fails the expectation and yields the digest of empty text.
    std::ifstream in(std::string(EXTENSION_HAL_ROOT) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    Digest out(32);
    SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), out.data());
    return out;
}

// One row per extension package; every test walks all rows, so a new package needs every field
// filled in.
struct Package {
    const char* name;
    uint32_t codes;  // methods of the whole chain
    // The chain with each entry's digest: the own entry first, IBase last.
    std::vector<std::pair<std::string, Digest>> chain;
    // make builds a local implementation with the given Behaviour, and stub wraps such an object
    // in the package's own server stub, which the tests drive with transact.
    std::function<sp<IBase>(Behaviour)> make;
    std::function<sp<BHwBinder>(const sp<IBase>&)> stub;
    // A request that reaches the own result-callback method, and its code.
    uint32_t callbackCode;
    std::function<void(Parcel*)> callbackRequest;
    // The tag and method name expected in the fatal log when the result callback is left uncalled.
    const char* logTag;
    const char* callbackMethod;
    // castFrom from each ancestor of a local object: the same object each time.
    std::function<void(const sp<IBase>&)> castsFromAncestors;
};

template <typename I, typename Ancestor>
void ExpectCastFrom(const sp<IBase>& object) {
    // The cast to the ancestor pointer keeps the same object, so a local castFrom must hand that
    // very object back.
    sp<Ancestor> ancestor = static_cast<Ancestor*>(object.get());
    Return<sp<I>> cast = I::castFrom(ancestor);
    ASSERT_TRUE(cast.isOk());
    EXPECT_EQ(static_cast<sp<I>>(cast).get(), object.get()) << Ancestor::descriptor;
}

std::vector<Package> Packages() {
    const Digest base = Of(IBase::kHashDigest);
    // Four rows, whose chains have 58, 30, 12 and 1 codes, each with one own result-callback
    // method to call.
    return {
        {"vendor.velmora.hardware.wifi.supplicant@1.0",
         58,
         {{vmsup::IVmSupplicantP2pIface::descriptor,
           FileDigest("wifi/supplicant/1.0/IVmSupplicantP2pIface.hal")},
          {"android.hardware.wifi.supplicant@1.0::ISupplicantP2pIface",
           Of(sup::ISupplicantP2pIface::kHashDigest)},
          {"android.hardware.wifi.supplicant@1.0::ISupplicantIface",
           Of(sup::ISupplicantIface::kHashDigest)},
          {"android.hidl.base@1.0::IBase", base}},
         [](Behaviour b) -> sp<IBase> { return MakeVmSupplicant(b); },
         [](const sp<IBase>& i) -> sp<BHwBinder> {
             return new vmsup::BnHwVmSupplicantP2pIface(
                 static_cast<vmsup::IVmSupplicantP2pIface*>(i.get()));
         },
         vmsup::kVmSupplicantP2pIfaceCode_p2pFind,
         [](Parcel* p) {
             // Two 32-bit arguments, enough for the stub to parse a p2pFind request.
             p->writeUint32(1);
             p->writeUint32(2);
         },
         "vendor.velmora.hardware.wifi.supplicant@1.0::VmSupplicantP2pIface",
         "p2pFind",
         [](const sp<IBase>& o) {
             using I = vmsup::IVmSupplicantP2pIface;
             ExpectCastFrom<I, I>(o);
             ExpectCastFrom<I, sup::ISupplicantP2pIface>(o);
             ExpectCastFrom<I, sup::ISupplicantIface>(o);
             ExpectCastFrom<I, IBase>(o);
         }},
        {"vendor.velmora.hardware.wifi2@1.0",
         30,
         {{wifi2::IVmWifiStaIface::descriptor, FileDigest("wifi2/1.0/IVmWifiStaIface.hal")},
          {"android.hardware.wifi@1.3::IWifiStaIface", Of(wifi13::IWifiStaIface::kHashDigest)},
          {"android.hardware.wifi@1.2::IWifiStaIface", Of(wifi12::IWifiStaIface::kHashDigest)},
          {"android.hardware.wifi@1.0::IWifiStaIface", Of(wifi::IWifiStaIface::kHashDigest)},
          {"android.hardware.wifi@1.0::IWifiIface", Of(wifi::IWifiIface::kHashDigest)},
          {"android.hidl.base@1.0::IBase", base}},
         [](Behaviour b) -> sp<IBase> { return MakeVmWifiSta(b); },
         [](const sp<IBase>& i) -> sp<BHwBinder> {
             return new wifi2::BnHwVmWifiStaIface(static_cast<wifi2::IVmWifiStaIface*>(i.get()));
         },
         wifi2::kVmWifiStaIfaceCode_setQPower,
         [](Parcel* p) { p->writeUint8(3); },
         "vendor.velmora.hardware.wifi2@1.0::VmWifiStaIface",
         "setQPower",
         [](const sp<IBase>& o) {
             using I = wifi2::IVmWifiStaIface;
             ExpectCastFrom<I, I>(o);
             ExpectCastFrom<I, wifi13::IWifiStaIface>(o);
             ExpectCastFrom<I, wifi12::IWifiStaIface>(o);
             ExpectCastFrom<I, wifi::IWifiStaIface>(o);
             ExpectCastFrom<I, wifi::IWifiIface>(o);
             ExpectCastFrom<I, IBase>(o);
         }},
        {"vendor.velmora.faceunlock.hal@1.0",
         12,
         {{face::IFaceUnlockNativeService::descriptor,
           FileDigest("faceunlock/1.0/IFaceUnlockNativeService.hal")},
          {"android.hidl.base@1.0::IBase", base}},
         [](Behaviour b) -> sp<IBase> { return MakeFaceUnlock(b); },
         [](const sp<IBase>& i) -> sp<BHwBinder> {
             return new face::BnHwFaceUnlockNativeService(
                 static_cast<face::IFaceUnlockNativeService*>(i.get()));
         },
         face::kFaceUnlockNativeServiceCode_getFaceFrameFromTEE,
         [](Parcel* p) {
             // One 64-bit value and four 32-bit values, the arguments getFaceFrameFromTEE parses.
             p->writeUint64(1);
             for (int i = 0; i < 4; ++i) p->writeUint32(1);
         },
         "vendor.velmora.faceunlock.hal@1.0::FaceUnlockNativeService",
         "getFaceFrameFromTEE",
         [](const sp<IBase>& o) {
             using I = face::IFaceUnlockNativeService;
             ExpectCastFrom<I, I>(o);
             ExpectCastFrom<I, IBase>(o);
         }},
        {"vendor.velmora.hardware.vmrecovery@1.0",
         1,
         {{recovery::IVelmoraRecovery::descriptor, Digest(32, 0)},
          {"android.hidl.base@1.0::IBase", base}},
         [](Behaviour b) -> sp<IBase> { return MakeRecovery(b); },
         [](const sp<IBase>& i) -> sp<BHwBinder> {
             return new recovery::BnHwVelmoraRecovery(
                 static_cast<recovery::IVelmoraRecovery*>(i.get()));
         },
         recovery::kVelmoraRecoveryCode_unwrapSyntheticPasswordBlob,
         [](Parcel* p) {
             // Two empty hidl_strings, each written as its struct buffer followed by its embedded
             // data buffer, the way HIDL strings are parcelled.
             for (int i = 0; i < 2; ++i) {
                 static const hidl_string kEmpty;
                 size_t parent;
                 p->writeBuffer(&kEmpty, sizeof(kEmpty), &parent);
                 ::android::hardware::writeEmbeddedToParcel(kEmpty, p, parent, 0);
             }
         },
         "vendor.velmora.hardware.vmrecovery@1.0::VelmoraRecovery",
         "unwrapSyntheticPasswordBlob",
         [](const sp<IBase>& o) {
             using I = recovery::IVelmoraRecovery;
             ExpectCastFrom<I, I>(o);
             ExpectCastFrom<I, IBase>(o);
         }},
    };
}

TEST(ExtensionDefinitions, CodesOfTheChainAndWhatLiesOutside) {
    for (const Package& p : Packages()) {
        SCOPED_TRACE(p.name);
        // The implementation counts the calls that reach it; the one-way and out-of-range probes
        // must leave the count at 0.
        std::atomic<int> calls{0};
        sp<IBase> impl = p.make(Behaviour{&calls, false});
        sp<BHwBinder> stub = p.stub(impl);
        // Every request carries the package's own descriptor, the first chain entry, as its
        // interface token.
        const char* token = p.chain[0].first.c_str();
        for (uint32_t code = 1; code <= p.codes; ++code) {
            Parcel data, reply;
            data.writeInterfaceToken(token);
            // Each code of the chain, own or inherited, is refused with UNKNOWN_ERROR when it is
            // sent one-way.
            EXPECT_EQ(stub->transact(code, data, &reply, IBinder::FLAG_ONEWAY),
                      ::android::UNKNOWN_ERROR)
                << code;
        }
        // Code 0 and the code one past the chain fall through to the base stub. For vmrecovery,
        // whose chain has one code, these are 0 and 2.
        for (uint32_t code : {0u, p.codes + 1}) {
            Parcel data, reply;
            data.writeInterfaceToken(token);
            EXPECT_EQ(stub->transact(code, data, &reply, 0), ::android::UNKNOWN_TRANSACTION)
                << code;
        }
        EXPECT_EQ(calls.load(), 0);
        // Without the one-way flag the same stub serves an own method.
        Parcel data, reply;
        data.writeInterfaceToken(token);
        p.callbackRequest(&data);
        // The empty reply callback is enough; OK and a count of 1 show the request reached the
        // implementation exactly once.
        EXPECT_EQ(stub->transact(p.callbackCode, data, &reply, 0, [](Parcel&) {}), ::android::OK);
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST(ExtensionDefinitions, ChainsHashesAndCasts) {
    for (const Package& p : Packages()) {
        SCOPED_TRACE(p.name);
        sp<IBase> impl = p.make({});
        std::vector<std::string> chain;
        // Both chains are read from the local object and must match the row entry for entry, with
        // names and digests in the same positions.
        ASSERT_TRUE(impl->interfaceChain([&](const hidl_vec<hidl_string>& c) {
                            for (const auto& d : c) chain.push_back(d);
                        })
                        .isOk());
        std::vector<Digest> hashes;
        ASSERT_TRUE(impl->getHashChain([&](const auto& h) {
                            // Each digest is 32 bytes; only those bytes are compared.
                            for (const auto& d : h)
                                hashes.push_back(Digest(d.data(), d.data() + 32));
                        })
                        .isOk());
        ASSERT_EQ(chain.size(), p.chain.size());
        ASSERT_EQ(hashes.size(), p.chain.size());
        for (size_t i = 0; i < p.chain.size(); ++i) {
            EXPECT_EQ(chain[i], p.chain[i].first) << i;
            EXPECT_EQ(hashes[i], p.chain[i].second) << chain[i];
        }
        p.castsFromAncestors(impl);
    }
}

TEST(ExtensionDefinitionsDeathTest, TheLogTagOfEachPackage) {
    // The threadsafe style runs the death statement in a freshly started copy of the test binary
    // rather than in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Package& p : Packages()) {
        SCOPED_TRACE(p.name);
        // Behaviour{nullptr, true} makes the implementation return without calling its result
        // callback, so the stub logs a fatal error and the process dies.
        sp<BHwBinder> stub = p.stub(p.make(Behaviour{nullptr, true}));
        auto serve = [&] {
            Parcel data, reply;
            data.writeInterfaceToken(p.chain[0].first.c_str());
            p.callbackRequest(&data);
            stub->transact(p.callbackCode, data, &reply, 0, [](Parcel&) {});
        };
        const std::string expected = std::string("F ") + p.logTag + ": " + p.callbackMethod +
                                     ": _hidl_cb not called, but must be called once.";
        EXPECT_DEATH(serve(), expected);
    }
}

// Runs against the server process that ExtensionRemoteTest::SetUp starts.
class ExtensionCasts : public ExtensionRemoteTest {};

TEST_F(ExtensionCasts, ARemotePlainP2pInterfaceIsNotTheExtension) {
    // The "plain" instance is a remote ISupplicantP2pIface without the extension, so castFrom
    // succeeds as a call but yields null.
    sp<sup::ISupplicantP2pIface> plain = sup::ISupplicantP2pIface::getService("plain");
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(plain->isRemote());
    Return<sp<vmsup::IVmSupplicantP2pIface>> none = vmsup::IVmSupplicantP2pIface::castFrom(plain);
    ASSERT_TRUE(none.isOk());
    EXPECT_EQ(static_cast<sp<vmsup::IVmSupplicantP2pIface>>(none), nullptr);

    // The default instance is the extension, so castFrom gives a proxy that is still remote and
    // serves the extension's own addP2pNetwork.
    sp<sup::ISupplicantP2pIface> extended = sup::ISupplicantP2pIface::getService();
    ASSERT_NE(extended, nullptr);
    sp<vmsup::IVmSupplicantP2pIface> cast = vmsup::IVmSupplicantP2pIface::castFrom(extended);
    ASSERT_NE(cast, nullptr);
    EXPECT_TRUE(cast->isRemote());
    uint32_t id = 0;
    ASSERT_TRUE(cast->addP2pNetwork([&](const auto&, uint32_t n) { id = n; }).isOk());
    EXPECT_EQ(id, answer::NetworkId());
}

}  // namespace
}  // namespace extension_test
