// Every method of both interfaces across processes: arguments arrive as sent (recorded by
// the server) and results come back as the server computed them.
#include <gtest/gtest.h>

#include "remote_fixture.h"

namespace hidltest {
namespace {

using ::android::sp;
using ::vendor::velmora::hardware::brain::V1_0::IVelmoraBrain;
using ::vendor::velmora::zezodazoz::engineer::V1_0::IEngineer;

// Zero, one and the largest uint32; the last appears in records as 4294967295.
const uint32_t kUints[] = {0, 1, 0xFFFFFFFFu};

std::vector<std::string> Strings() {
    // Empty, an ordinary path, four bytes with embedded zeros that must keep their length, and a
    // 100000-character pattern that checks large payloads.
    return {"", "/data/vendor/file.bin", std::string("a\0b\0", 4), PatternString(1, 100000)};
}

std::vector<std::vector<uint8_t>> Vectors() {
    // Empty, a single zero byte, and a 300000-byte pattern.
    return {{}, {0x00}, Pattern(3, 300000)};
}

std::string U(uint32_t v) {
    return std::to_string(v);
}

// Each test starts its own server and insists on a remote proxy, so every result checked below has
// crossed the process boundary.
class EngineerRoundTrip : public RemoteTest {
  protected:
    void SetUp() override {
        RemoteTest::SetUp();
        startServer();
        engineer_ = IEngineer::getService();
        ASSERT_NE(engineer_, nullptr);
        ASSERT_TRUE(engineer_->isRemote());
    }
    sp<IEngineer> engineer_;
};

TEST_F(EngineerRoundTrip, DirectResults) {
    for (uint32_t u : kUints) {
        for (const auto& v : Vectors()) {
            // Each call is paired with the record it caused, and records arrive in call order. A
            // skipped `nextRecord` would shift every later comparison by one.
            EXPECT_EQ(static_cast<bool>(engineer_->saveEngineerData(u, v, u)),
                      answer::Save(u, v.size(), u));
            EXPECT_EQ(nextRecord(), "saveEngineerData|" + U(u) + "|" + Digest(v) + "|" + U(u));
            EXPECT_EQ(static_cast<int32_t>(engineer_->setBatteryBatteryConfig(u, 7, v)),
                      answer::SetBattery(u, 7, v.size()));
            EXPECT_EQ(nextRecord(), "setBatteryBatteryConfig|" + U(u) + "|7|" + Digest(v));
        }
        EXPECT_EQ(static_cast<bool>(engineer_->setProductLineTestResult(u, -5)),
                  answer::SetProductLine(u, -5));
        EXPECT_EQ(nextRecord(), "setProductLineTestResult|" + U(u) + "|-5");
        EXPECT_EQ(static_cast<int32_t>(engineer_->generateAttkKeyPair(u)), answer::Generate(u));
        EXPECT_EQ(nextRecord(), "generateAttkKeyPair|" + U(u));
        EXPECT_EQ(static_cast<int32_t>(engineer_->startVibrate(u, 2, u)), answer::Vibrate(u, 2, u));
        EXPECT_EQ(nextRecord(), "startVibrate|" + U(u) + "|2|" + U(u));
        EXPECT_EQ(static_cast<int32_t>(engineer_->startAgeVibrate(3, u)), answer::AgeVibrate(3, u));
        EXPECT_EQ(nextRecord(), "startAgeVibrate|3|" + U(u));
    }
    // Set and then get, in this order, so each get must return the state the previous set left in
    // the server, first true and then false.
    for (bool protect : {true, false}) {
        EXPECT_TRUE(static_cast<bool>(engineer_->setPartionWriteProtectState(protect)));
        EXPECT_EQ(nextRecord(),
                  std::string("setPartionWriteProtectState|") + (protect ? "1" : "0"));
        EXPECT_EQ(static_cast<bool>(engineer_->getPartionWriteProtectState()), protect);
        EXPECT_EQ(nextRecord(), "getPartionWriteProtectState");
    }
    EXPECT_TRUE(static_cast<bool>(engineer_->resetProductLineTestResult()));
    EXPECT_EQ(nextRecord(), "resetProductLineTestResult");
    // Calls without arguments record only the method name.
    EXPECT_EQ(static_cast<int32_t>(engineer_->verifyAttkKeyPair()), answer::kVerify);
    EXPECT_EQ(nextRecord(), "verifyAttkKeyPair");
    EXPECT_EQ(static_cast<int32_t>(engineer_->startF0Calibrate()), answer::kF0Calibrate);
    EXPECT_EQ(nextRecord(), "startF0Calibrate");
}

TEST_F(EngineerRoundTrip, StringArguments) {
    for (const std::string& s : Strings()) {
        for (const auto& v : Vectors()) {
            EXPECT_EQ(static_cast<int32_t>(
                          engineer_->saveCameraPersistParams(s, v, 0xFFFFFFFFu, 9, true)),
                      answer::Camera(s.size(), v.size(), 0xFFFFFFFFu, 9, true));
            EXPECT_EQ(nextRecord(),
                      "saveCameraPersistParams|" + Digest(s) + "|" + Digest(v) + "|4294967295|9|1");
        }
        EXPECT_EQ(static_cast<bool>(engineer_->saveSecrecyConfig(s)),
                  answer::SaveSecrecy(s.size()));
        EXPECT_EQ(nextRecord(), "saveSecrecyConfig|" + Digest(s));
        EXPECT_TRUE(static_cast<bool>(engineer_->saveVelmoraUsageRecords(s, "r")));
        EXPECT_EQ(nextRecord(),
                  "saveVelmoraUsageRecords|" + Digest(s) + "|" + Digest(std::string("r")));
    }
}

TEST_F(EngineerRoundTrip, CallbackResults) {
    for (uint32_t u : kUints) {
        // `got` is declared inside the loop, so each check sees only the current call's result.
        std::vector<uint8_t> got;
        ASSERT_TRUE(
            engineer_->readEngineerData(u, [&](const hidl_vec<uint8_t>& d) { got = d; }).isOk());
        EXPECT_EQ(got, answer::Read(u));
        EXPECT_EQ(nextRecord(), "readEngineerData|" + U(u));
    }
    for (uint32_t size : {0u, 1u, 200000u}) {
        // Pre-filled with one byte, so the empty result for size 0 has to overwrite it, which
        // proves the callback ran.
        std::vector<uint8_t> got{1};
        ASSERT_TRUE(engineer_
                        ->getBadBatteryConfig(0xFFFFFFFFu, size,
                                              [&](const hidl_vec<uint8_t>& d) { got = d; })
                        .isOk());
        EXPECT_EQ(got, answer::BadBattery(0xFFFFFFFFu, size));
        EXPECT_EQ(nextRecord(), "getBadBatteryConfig|4294967295|" + U(size));
    }
    std::vector<uint8_t> got;
    ASSERT_TRUE(
        engineer_->getProductLineTestResult([&](const hidl_vec<uint8_t>& d) { got = d; }).isOk());
    EXPECT_EQ(got, answer::ProductLine());
    EXPECT_EQ(nextRecord(), "getProductLineTestResult");

    // Pre-filled so that `empty()` below can only pass if the callback delivered an empty vector.
    got = {1, 2};
    ASSERT_TRUE(engineer_->loadSecrecyConfig([&](const hidl_vec<uint8_t>& d) { got = d; }).isOk());
    EXPECT_TRUE(got.empty());
    EXPECT_EQ(nextRecord(), "loadSecrecyConfig");

    for (const std::string& s : Strings()) {
        ASSERT_TRUE(
            engineer_->readVelmoraUsageRecords(s, [&](const hidl_vec<uint8_t>& d) { got = d; })
                .isOk());
        // The expected result is the string's own bytes, including the embedded zeros of the
        // four-byte case.
        EXPECT_EQ(got, std::vector<uint8_t>(s.begin(), s.end()));
        EXPECT_EQ(nextRecord(), "readVelmoraUsageRecords|" + Digest(s));

        std::string translated;
        ASSERT_TRUE(
            engineer_->translateCommand(s, [&](const hidl_string& t) { translated = t; }).isOk());
        EXPECT_EQ(translated, answer::Translate(s));
        EXPECT_EQ(nextRecord(), "translateCommand|" + Digest(s));
    }
}

TEST_F(EngineerRoundTrip, CodeAndStringResults) {
    // One row per method that reports a code and a text through a single callback. `call` binds
    // the method to `engineer_`, so each row can be driven the same way.
    struct Case {
        const char* method;
        std::function<::android::hardware::Return<void>(
            std::function<void(int32_t, const hidl_string&)>)>
            call;
        int32_t code;
        std::string text;
    };
    const Case cases[] = {
        {"exportAttkKeyPair", [&](auto cb) { return engineer_->exportAttkKeyPair(cb); }, 0,
         answer::ExportKey()},
        {"getDeviceId", [&](auto cb) { return engineer_->getDeviceId(cb); }, answer::kDeviceIdCode,
         ""},
        {"getF0CalibrateResult", [&](auto cb) { return engineer_->getF0CalibrateResult(cb); }, 1,
         answer::F0Text()},
        {"getImpedance", [&](auto cb) { return engineer_->getImpedance(cb); }, INT32_MAX,
         answer::Impedance()},
    };
    for (const Case& c : cases) {
        int calls = 0;
        int32_t code = 0;
        // The sentinel is longer than any empty expected text, so an empty result must really
        // replace it.
        std::string text = "unset";
        ASSERT_TRUE(c.call([&](int32_t cd, const hidl_string& t) {
                         ++calls;
                         code = cd;
                         text = t;
                     }).isOk())
            << c.method;
        // The result callback must fire exactly once per call.
        EXPECT_EQ(calls, 1) << c.method;
        EXPECT_EQ(code, c.code) << c.method;
        // Sizes are compared on their own so that a text cut short at a zero byte shows up as a
        // size mismatch.
        EXPECT_EQ(text.size(), c.text.size()) << c.method;  // zero bytes included
        EXPECT_EQ(text, c.text) << c.method;
        EXPECT_EQ(nextRecord(), c.method);
    }
}

// No setup of its own: each test below starts the server itself.
class BrainRoundTrip : public RemoteTest {};

TEST_F(BrainRoundTrip, NotificationsAndDumpsys) {
    startServer();
    sp<IVelmoraBrain> brain = IVelmoraBrain::getService();
    ASSERT_NE(brain, nullptr);
    ASSERT_TRUE(brain->isRemote());
    for (const std::string& name : Strings()) {
        for (uint32_t pid : kUints) {
            EXPECT_TRUE(brain->notifyAppResume(name, pid).isOk());
            EXPECT_EQ(nextRecord(), "notifyAppResume|" + Digest(name) + "|" + U(pid));
            EXPECT_TRUE(brain->notifyAppPause(name, pid).isOk());
            EXPECT_EQ(nextRecord(), "notifyAppPause|" + Digest(name) + "|" + U(pid));
            EXPECT_TRUE(brain->notifyAppDied(name, pid).isOk());
            EXPECT_EQ(nextRecord(), "notifyAppDied|" + Digest(name) + "|" + U(pid));
        }
        // The middle argument is empty while the other two vary, so both empty and non-empty
        // strings reach `dumpsys`.
        EXPECT_EQ(static_cast<int32_t>(brain->dumpsys(name, "", name)),
                  answer::Dumpsys(name, "", name));
        EXPECT_EQ(nextRecord(),
                  "dumpsys|" + Digest(name) + "|" + Digest(std::string()) + "|" + Digest(name));
    }
    // Three empty arguments expect -1, the value for an all-empty call.
    EXPECT_EQ(static_cast<int32_t>(brain->dumpsys("", "", "")), -1);
    EXPECT_EQ(nextRecord(), "dumpsys|" + Digest(std::string()) + "|" + Digest(std::string()) + "|" +
                                Digest(std::string()));
}

TEST_F(BrainRoundTrip, ChainAndHashesAcrossProcesses) {
    startServer();
    sp<IVelmoraBrain> brain = IVelmoraBrain::getService();
    ASSERT_NE(brain, nullptr);
    std::vector<std::string> chain;
    ASSERT_TRUE(brain
                    ->interfaceChain([&](const hidl_vec<hidl_string>& c) {
                        for (const auto& d : c) chain.push_back(d);
                    })
                    .isOk());
    // The chain runs from the most derived interface to the base.
    EXPECT_EQ(chain, (std::vector<std::string>{IVelmoraBrain::descriptor,
                                               ::android::hidl::base::V1_0::IBase::descriptor}));
    size_t hashes = 0;
    ASSERT_TRUE(brain
                    ->getHashChain([&](const auto& h) {
                        hashes = h.size();
                        // Each entry of the hash chain is a 32-byte digest that must match the
                        // matching interface's constant.
                        EXPECT_EQ(0, memcmp(h[0].data(), IVelmoraBrain::kHashDigest, 32));
                        EXPECT_EQ(0, memcmp(h[1].data(),
                                            ::android::hidl::base::V1_0::IBase::kHashDigest, 32));
                    })
                    .isOk());
    // The hash chain has one entry per descriptor.
    EXPECT_EQ(hashes, chain.size());
    std::string descriptor;
    ASSERT_TRUE(brain->interfaceDescriptor([&](const hidl_string& d) { descriptor = d; }).isOk());
    EXPECT_EQ(descriptor, IVelmoraBrain::descriptor);
    EXPECT_TRUE(brain->ping().isOk());
    int32_t pid = 0;
    ASSERT_TRUE(brain->getDebugInfo([&](const auto& info) { pid = info.pid; }).isOk());
    // The reported pid is the forked child's, which proves the calls were served by the server and
    // not in-process.
    EXPECT_EQ(pid, server_->pid());
}

}  // namespace
}  // namespace hidltest
