// IVmWifiStaIface across processes: setQPower's byte and WifiStatus read back strictly, and
// inherited methods of each platform revision served by their own stub functions.
#include <gtest/gtest.h>

#include <android/hardware/wifi/1.2/IWifiStaIface.h>
#include <android/hardware/wifi/1.3/IWifiStaIface.h>
#include <vendor/velmora/hardware/wifi2/1.0/BpHwVmWifiStaIface.h>
#include <vendor/velmora/hardware/wifi2/1.0/IHwVmWifiStaIface.h>

#include "extension_fixture.h"

namespace extension_test {
namespace {

using wifi2::BpHwVmWifiStaIface;
using wifi2::IVmWifiStaIface;

// Fixture for the sta-iface extension: each proxy reads its request and reply strictly through the
// tap.
class WifiStaRoundTrip : public ExtensionRemoteTest {
  protected:
    // The service has to be remote for its transactions to pass through the tap.
    void SetUp() override {
        ExtensionRemoteTest::SetUp();
        service_ = IVmWifiStaIface::getService();
        ASSERT_NE(service_, nullptr);
        ASSERT_TRUE(service_->isRemote());
    }

    // The token is a parameter because inherited methods carry the descriptor of the revision that
    // declares them; request reads only the arguments, and the reply must be an OK Status, then
    // one WifiStatus struct, then nothing.
    sp<IVmWifiStaIface> Proxy(uint32_t expectedCode, const char* token,
                              std::function<void(StrictReader&)> request,
                              const std::string& statusText, uint32_t statusCode) {
        return Tapped<BpHwVmWifiStaIface>(service_,
                                          [=](uint32_t code, const Parcel& req, const Parcel& rep) {
                                              EXPECT_EQ(code, expectedCode);
                                              StrictReader in(req), out(rep);
                                              in.token(token);
                                              request(in);
                                              in.end();
                                              out.okStatus();
                                              auto status = out.statusStruct();
                                              // The code is compared as a uint32 because
                                              // statusStruct reads the first 4 bytes of the
                                              // struct.
                                              EXPECT_EQ(status.first, statusCode);
                                              EXPECT_EQ(status.second, statusText);
                                              out.end();
                                          });
    }

    sp<IVmWifiStaIface> service_;
};

TEST_F(WifiStaRoundTrip, SetQPowerCarriesOneByteAndAnswersAWifiStatus) {
    // 0 and 255 are the two ends of the uint8 range.
    for (uint8_t value : {uint8_t{0}, uint8_t{255}}) {
        const wifi::WifiStatus expected = answer::QPower(value);
        // The argument must arrive as a single uint8, with nothing after it.
        auto proxy = Proxy(
            wifi2::kVmWifiStaIfaceCode_setQPower, IVmWifiStaIface::descriptor,
            [value](StrictReader& in) { EXPECT_EQ(in.u8(), value); }, expected.description,
            static_cast<uint32_t>(expected.code));
        int called = 0;
        ASSERT_TRUE(proxy
                        ->setQPower(value,
                                    [&](const wifi::WifiStatus& s) {
                                        ++called;
                                        EXPECT_EQ(s.code, expected.code);
                                        EXPECT_EQ(s.description, expected.description);
                                    })
                        .isOk());
        EXPECT_EQ(called, 1);
        // Shows the inspector actually ran, so the EXPECTs inside it were really checked.
        EXPECT_EQ(tap_->inspected(), 1);
    }
}

TEST_F(WifiStaRoundTrip, InheritedMethodsOfEachRevisionUnderTheirTokens) {
    struct Case {
        uint32_t code;
        const char* token;
        const char* method;
        std::function<Return<void>(const sp<IVmWifiStaIface>&, std::string*)> call;
    };
    // Codes 2, 25, 27 and 29 each go under the descriptor of the revision that declares the
    // method, and each stub answers ERROR_NOT_SUPPORTED with the method name as the description.
    const Case cases[] = {
        {2, wifi::IWifiIface::descriptor, "getName",
         [](const auto& p, std::string* t) {
             return p->getName([t](const auto& s) { *t = s.description; });
         }},
        {25, wifi::IWifiStaIface::descriptor, "getDebugRxPacketFates",
         [](const auto& p, std::string* t) {
             return p->getDebugRxPacketFates([t](const auto& s) { *t = s.description; });
         }},
        {27, ::android::hardware::wifi::V1_2::IWifiStaIface::descriptor, "setMacAddress",
         [](const auto& p, std::string* t) {
             return p->setMacAddress([t](const auto& s) { *t = s.description; });
         }},
        {29, ::android::hardware::wifi::V1_3::IWifiStaIface::descriptor, "getFactoryMacAddress",
         [](const auto& p, std::string* t) {
             return p->getFactoryMacAddress([t](const auto& s) { *t = s.description; });
         }},
    };
    for (const Case& c : cases) {
        // An empty request reader: these methods send no arguments, so the token is the whole
        // request.
        auto proxy = Proxy(
            c.code, c.token, [](StrictReader&) {}, c.method,
            static_cast<uint32_t>(wifi::WifiStatusCode::ERROR_NOT_SUPPORTED));
        std::string text;
        ASSERT_TRUE(c.call(proxy, &text).isOk()) << c.method;
        EXPECT_EQ(text, c.method);
        EXPECT_EQ(tap_->inspected(), 1);
    }
}

}  // namespace
}  // namespace extension_test
