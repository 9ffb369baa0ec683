// IVmSupplicantP2pIface across processes: every own method with its request and reply read
// back strictly, inherited methods served by the parents' stub functions under the parents'
// tokens; and the passthrough wrapper's handling of interfaces it cannot wrap.
#include <gtest/gtest.h>

#include <android/hardware/wifi/supplicant/1.0/BsSupplicantNetwork.h>
#include <vendor/velmora/hardware/wifi/supplicant/1.0/BpHwVmSupplicantP2pIface.h>
#include <vendor/velmora/hardware/wifi/supplicant/1.0/BsVmSupplicantP2pIface.h>
#include <vendor/velmora/hardware/wifi/supplicant/1.0/IHwVmSupplicantP2pIface.h>

#include "extension_fixture.h"

namespace extension_test {
namespace {

using ::android::hardware::Status;
using vmsup::BpHwVmSupplicantP2pIface;
using vmsup::IVmSupplicantP2pIface;

// The token an own method's request must start with; inherited methods carry the descriptor of the
// parent interface that declares them instead, as the inherited-methods test checks.
const char* const kToken = IVmSupplicantP2pIface::descriptor;

class SupplicantRoundTrip : public ExtensionRemoteTest {
  protected:
    // The service must be remote so every call is a real binder transaction whose parcels the tap
    // can read; a passthrough object in this process would give the inspector nothing to see.
    void SetUp() override {
        ExtensionRemoteTest::SetUp();
        service_ = IVmSupplicantP2pIface::getService();
        ASSERT_NE(service_, nullptr);
        ASSERT_TRUE(service_->isRemote());
    }

    // A proxy whose calls are read back by inspect (request, reply after the Status).
    sp<IVmSupplicantP2pIface> Proxy(uint32_t expectedCode,
                                    std::function<void(StrictReader&, StrictReader&)> inspect) {
        // The inspector runs after the reply is back and reads the reply from its start, so the OK
        // Status has to be consumed by okStatus before inspect reads the method's own results.
        return Tapped<BpHwVmSupplicantP2pIface>(
            service_, [=](uint32_t code, const Parcel& request, const Parcel& reply) {
                // A different code means the proxy chose another transaction number for the
                // method.
                EXPECT_EQ(code, expectedCode);
                StrictReader in(request), out(reply);
                out.okStatus();
                inspect(in, out);
                // end() fails the test on any byte left unread, so inspect has to read every
                // field, in order, in both parcels.
                in.end();
                out.end();
            });
    }

    sp<IVmSupplicantP2pIface> service_;
};

TEST_F(SupplicantRoundTrip, P2pConnectCarriesTheAddressEnumStringAndFlags) {
    struct Case {
        hidl_array<uint8_t, 6> address;
        WpsProvisionMethod method;
        std::string text;
        bool flag1, flag2;
        uint32_t value1, value2;
    };
    // The cases cover all zeros with an empty text, uint32 maxima, an enum value outside the
    // declared set, and a 5-byte text with a NUL inside it, which only round-trips if the string's
    // length travels rather than a terminator.
    const Case cases[] = {
        {{{0, 0, 0, 0, 0, 0}}, WpsProvisionMethod::PBC, "", false, false, 0, 0},
        {{{0x02, 0x1a, 0x11, 0xfe, 0x00, 0xff}},
         WpsProvisionMethod::KEYPAD,
         "12345670",
         true,
         false,
         15,
         0xFFFFFFFFu},
        {{{1, 2, 3, 4, 5, 6}},
         static_cast<WpsProvisionMethod>(0xFFFFFFFFu),
         std::string("pin\0x", 5),
         false,
         true,
         7,
         1},
    };
    for (const Case& c : cases) {
        // The reply string and the callback's text must both equal this value, computed from the
        // same seven arguments.
        const std::string expected =
            answer::Connect(c.address, c.method, c.text, c.flag1, c.flag2, c.value1, c.value2);
        auto proxy = Proxy(
            vmsup::kVmSupplicantP2pIfaceCode_p2pConnect, [&](StrictReader& in, StrictReader& out) {
                in.token(kToken);
                // The address travels as one top-level buffer of exactly 6 bytes, not as six
                // scalars.
                std::vector<uint8_t> address = in.buffer(6);
                EXPECT_EQ(address, std::vector<uint8_t>(c.address.data(), c.address.data() + 6));
                // The enum goes out as its raw uint32, so the out-of-range case arrives as
                // 4294967295 unchanged.
                EXPECT_EQ(in.u32(), static_cast<uint32_t>(c.method));
                EXPECT_EQ(in.string(), c.text);
                EXPECT_EQ(in.boolean(), c.flag1);
                EXPECT_EQ(in.boolean(), c.flag2);
                EXPECT_EQ(in.u32(), c.value1);
                EXPECT_EQ(in.u32(), c.value2);
                // Only the text is checked here; the code is checked in the callback against
                // answer::Status("").
                auto status = out.statusStruct();
                EXPECT_EQ(status.second, "p2pConnect");
                EXPECT_EQ(out.string(), expected);
            });
        // The callback must run exactly once; zero calls would also leave its EXPECTs unchecked.
        int called = 0;
        ASSERT_TRUE(proxy
                        ->p2pConnect(c.address, c.method, c.text, c.flag1, c.flag2, c.value1,
                                     c.value2,
                                     [&](const sup::SupplicantStatus& s, const hidl_string& text) {
                                         ++called;
                                         EXPECT_EQ(s.code, answer::Status("").code);
                                         EXPECT_EQ(s.debugMessage, "p2pConnect");
                                         EXPECT_EQ(std::string(text), expected);
                                     })
                        .isOk());
        EXPECT_EQ(called, 1);
        // One inspected transaction proves the checks inside the inspector actually ran; without
        // this, those EXPECTs could pass by never running.
        EXPECT_EQ(tap_->inspected(), 1);
    }
}

TEST_F(SupplicantRoundTrip, StatusOnlyMethodsAndTheNetworkId) {
    auto p2pFind =
        Proxy(vmsup::kVmSupplicantP2pIfaceCode_p2pFind, [](StrictReader& in, StrictReader& out) {
            in.token(kToken);
            EXPECT_EQ(in.u32(), 0u);
            EXPECT_EQ(in.u32(), 0xFFFFFFFFu);
            // The status text is the method name followed by its arguments in decimal; 0xFFFFFFFF
            // prints as 4294967295, so the values are formatted as unsigned.
            EXPECT_EQ(out.statusStruct().second, "p2pFind 0 4294967295");
        });
    std::string text;
    ASSERT_TRUE(
        p2pFind->p2pFind(0, 0xFFFFFFFFu, [&](const auto& s) { text = s.debugMessage; }).isOk());
    EXPECT_EQ(text, "p2pFind 0 4294967295");

    auto channel = Proxy(vmsup::kVmSupplicantP2pIfaceCode_setOperChannel,
                         [](StrictReader& in, StrictReader& out) {
                             in.token(kToken);
                             EXPECT_EQ(in.u32(), 1u);
                             EXPECT_EQ(in.u32(), 2u);
                             EXPECT_EQ(in.u32(), 3u);
                             EXPECT_EQ(out.statusStruct().second, "setOperChannel 1 2 3");
                         });
    ASSERT_TRUE(
        channel->setOperChannel(1, 2, 3, [&](const auto& s) { text = s.debugMessage; }).isOk());
    EXPECT_EQ(text, "setOperChannel 1 2 3");

    // An empty name and value, then a 300-character value: strings of length zero and of a longer
    // length both have to travel as embedded buffers.
    for (const auto& [name, value] :
         {std::pair<std::string, std::string>{"", ""}, {"ssid", std::string(300, 'v')}}) {
        // For the second pair this is "setNetworkVariable 9 [ssid]=[" followed by 300 'v'
        // characters and "]".
        const std::string expected = "setNetworkVariable 9 [" + name + "]=[" + value + "]";
        auto variable = Proxy(vmsup::kVmSupplicantP2pIfaceCode_setNetworkVariable,
                              [&](StrictReader& in, StrictReader& out) {
                                  in.token(kToken);
                                  EXPECT_EQ(in.u32(), 9u);
                                  EXPECT_EQ(in.string(), name);
                                  EXPECT_EQ(in.string(), value);
                                  EXPECT_EQ(out.statusStruct().second, expected);
                              });
        ASSERT_TRUE(
            variable
                ->setNetworkVariable(9, name, value, [&](const auto& s) { text = s.debugMessage; })
                .isOk());
        EXPECT_EQ(text, expected);
    }

    // The request holds the token alone; the reply the status and then a uint32.
    auto add = Proxy(vmsup::kVmSupplicantP2pIfaceCode_addP2pNetwork,
                     [](StrictReader& in, StrictReader& out) {
                         in.token(kToken);
                         EXPECT_EQ(out.statusStruct().second, "addP2pNetwork");
                         EXPECT_EQ(out.u32(), answer::NetworkId());
                     });
    uint32_t id = 0;
    ASSERT_TRUE(add->addP2pNetwork([&](const auto&, uint32_t n) { id = n; }).isOk());
    EXPECT_EQ(id, answer::NetworkId());
    // tap_ is checked once, after the last call; the earlier proxies rely on their own EXPECTs.
    EXPECT_EQ(tap_->inspected(), 1);
}

TEST_F(SupplicantRoundTrip, InheritedMethodsReachTheParentStubsWithTheParentsTokens) {
    // Code 1 is getName's transaction number, and its request carries the ISupplicantIface
    // descriptor rather than kToken.
    auto getName = Proxy(1, [](StrictReader& in, StrictReader& out) {
        in.token(sup::ISupplicantIface::descriptor);
        EXPECT_EQ(out.statusStruct().second, "getName");
    });
    std::string text;
    ASSERT_TRUE(getName->getName([&](const auto& s) { text = s.debugMessage; }).isOk());
    EXPECT_EQ(text, "getName");

    const hidl_array<uint8_t, 6> address{{9, 8, 7, 6, 5, 4}};
    // The parent's connect has no second uint32, so 0 fills that slot of answer::Connect.
    const std::string expected =
        answer::Connect(address, WpsProvisionMethod::DISPLAY, "pin", true, true, 3, 0);
    // Code 22 carries the ISupplicantP2pIface descriptor: the address, enum, text, two booleans
    // and a single uint32, after which end() finds nothing.
    auto connect = Proxy(22, [&](StrictReader& in, StrictReader& out) {
        in.token(sup::ISupplicantP2pIface::descriptor);
        // The address and the two booleans are read only to move past them.
        in.buffer(6);
        EXPECT_EQ(in.u32(), static_cast<uint32_t>(WpsProvisionMethod::DISPLAY));
        EXPECT_EQ(in.string(), "pin");
        in.boolean();
        in.boolean();
        EXPECT_EQ(in.u32(), 3u);
        EXPECT_EQ(out.statusStruct().second, "connect");
        EXPECT_EQ(out.string(), expected);
    });
    ASSERT_TRUE(connect
                    ->connect(address, WpsProvisionMethod::DISPLAY, "pin", true, true, 3,
                              [&](const auto&, const hidl_string& pin) { text = pin; })
                    .isOk());
    EXPECT_EQ(text, expected);

    // Code 53 sends the token alone and gets back only the status.
    auto saveConfig = Proxy(53, [](StrictReader& in, StrictReader& out) {
        in.token(sup::ISupplicantP2pIface::descriptor);
        EXPECT_EQ(out.statusStruct().second, "saveConfig");
    });
    ASSERT_TRUE(saveConfig->saveConfig([&](const auto& s) { text = s.debugMessage; }).isOk());
    EXPECT_EQ(text, "saveConfig");
    EXPECT_EQ(tap_->inspected(), 1);
}

// Local objects whose interface no loaded package knows: they cannot be wrapped.
class UnwrappableCallback : public sup::ISupplicantP2pIfaceCallback {
  public:
    // Reports a descriptor that no loaded package knows, so the passthrough wrapper finds no
    // wrapper class for it.
    Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        cb("vendor.velmora.test.unknown@1.0::IUnknown");
        return Void();
    }
};

class UnwrappableNetwork : public sup::ISupplicantNetwork {
  public:
    Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        cb("vendor.velmora.test.unknown@1.0::IUnknown");
        return Void();
    }
};

// Keeps the inherited descriptor, so the wrapper can wrap it.
class PlainNetwork : public sup::ISupplicantNetwork {};

// Wrapping the argument fails before the implementation is reached: the Return carries -129 with
// its message, the callback never answers, and calls stays 0.
TEST(SupplicantPassthrough, ACallbackItCannotWrapGivesMinus129AndNoCall) {
    std::atomic<int> calls{0};
    sp<IVmSupplicantP2pIface> wrapper =
        new vmsup::BsVmSupplicantP2pIface(MakeVmSupplicant(nullptr, &calls));
    bool answered = false;
    Return<void> ret =
        wrapper->registerCallback(new UnwrappableCallback(), [&](const auto&) { answered = true; });
    ASSERT_FALSE(ret.isOk());
    EXPECT_EQ(ret.status().exceptionCode(), -129);
    EXPECT_EQ(ret.status().exceptionMessage(), "Cannot wrap passthrough interface.");
    EXPECT_FALSE(answered);
    EXPECT_EQ(calls.load(), 0);
}

// Here the implementation runs, and wrapping its returned network fails afterwards: the callback
// answers once with the implementation's status and a null network, and the Return still carries
// -129.
TEST(SupplicantPassthrough, NetworksItCannotWrapReachTheClientAsNullWithMinus129) {
    std::atomic<int> calls{0};
    sp<IVmSupplicantP2pIface> wrapper =
        new vmsup::BsVmSupplicantP2pIface(MakeVmSupplicant(new UnwrappableNetwork(), &calls));
    using Method = std::function<Return<void>(
        std::function<void(const sup::SupplicantStatus&, const sp<sup::ISupplicantNetwork>&)>)>;
    const std::pair<const char*, Method> methods[] = {
        {"addNetwork", [&](auto cb) { return wrapper->addNetwork(cb); }},
        {"getNetwork", [&](auto cb) { return wrapper->getNetwork(cb); }},
    };
    for (const auto& [name, method] : methods) {
        int answered = 0;
        Return<void> ret = method([&](const auto& status, const auto& network) {
            ++answered;
            EXPECT_EQ(status.debugMessage, name);
            EXPECT_EQ(network, nullptr);
        });
        ASSERT_FALSE(ret.isOk()) << name;
        EXPECT_EQ(ret.status().exceptionCode(), -129);
        EXPECT_EQ(ret.status().exceptionMessage(), "Cannot wrap passthrough interface.");
        EXPECT_EQ(answered, 1) << name;
    }
    // One call per method: unlike an argument, a result can only fail to wrap after the
    // implementation has run.
    EXPECT_EQ(calls.load(), 2);

    // A network of a loaded package reaches the client wrapped.
    sp<IVmSupplicantP2pIface> plain =
        new vmsup::BsVmSupplicantP2pIface(MakeVmSupplicant(new PlainNetwork(), nullptr));
    sp<sup::ISupplicantNetwork> got;
    ASSERT_TRUE(plain->getNetwork([&](const auto&, const auto& network) { got = network; }).isOk());
    // The network comes back as a BsSupplicantNetwork, the passthrough wrapper for that interface.
    EXPECT_NE(dynamic_cast<sup::BsSupplicantNetwork*>(got.get()), nullptr);
}

}  // namespace
}  // namespace extension_test
