/*
 * Forks a server that serves a small brain and reaches it through the service manager, checking
 * that state left by one remote call shows up in a later one. `dumpsys` adds up the three argument
 * lengths, plus 1000 once `notifyAppResume` has stored anything in `last`.
 */
#include <gtest/gtest.h>

#include <hidl/HidlTransportSupport.h>
#include <hidl/testing/ChildProcess.h>
#include <hidl/testing/ServiceManagerProcess.h>
#include <platform/temp_root.h>
#include <vendor/velmora/hardware/brain/1.0/IVelmoraBrain.h>

using namespace android;
using namespace android::hardware;
using vendor::velmora::hardware::brain::V1_0::IVelmoraBrain;

struct Brain : IVelmoraBrain {
    Return<void> notifyAppResume(const hidl_string& name, uint32_t pid) override { last = std::string(name) + std::to_string(pid); return Void(); }
    Return<void> notifyAppPause(const hidl_string&, uint32_t) override { return Void(); }
    Return<void> notifyAppDied(const hidl_string&, uint32_t) override { return Void(); }
    Return<int32_t> dumpsys(const hidl_string& a, const hidl_string& b, const hidl_string& c) override {
        // Example: ("ab", "c", "") gives 2+1+0 = 3. After notifyAppResume("x", 5) sets `last` to
        // "x5", the same call gives 1003.
        return static_cast<int32_t>(a.size() + b.size() + c.size()) + (last.empty() ? 0 : 1000);
    }
    std::string last;
};

TEST(Smoke, RoundTrip) {
    platform::TempRoot root;
    android::hardware::testing::ServiceManagerProcess sm;
    ASSERT_TRUE(sm.ok());
    android::hardware::testing::ChildProcess server([] {
        configureRpcThreadpool(1, true);
        sp<Brain> b = new Brain();
        if (b->registerAsService() != OK) return 3;
        joinRpcThreadpool();
        return 0;
    });
    sp<IVelmoraBrain> brain = IVelmoraBrain::getService();
    ASSERT_NE(brain, nullptr);
    EXPECT_TRUE(brain->isRemote());
    // Before any notify, `last` is empty, so there is no bonus.
    EXPECT_EQ(static_cast<int32_t>(brain->dumpsys("ab", "c", "")), 3);
    EXPECT_TRUE(brain->notifyAppResume("x", 5).isOk());
    EXPECT_EQ(static_cast<int32_t>(brain->dumpsys("ab", "c", "")), 1003);
}
