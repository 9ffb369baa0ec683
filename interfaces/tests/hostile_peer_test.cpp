// A served process and the service manager against peers that misbehave on purpose: a
// registration of an object nobody serves. Each peer is a real process or a real socket.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>
#include <sstream>
#include <string>

#include <android/hidl/manager/1.0/IServiceManager.h>
#include <hidl/ServiceManagement.h>

#include "remote_fixture.h"

namespace hidltest {
namespace {

using ::android::OK;
using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::testing::ChildProcess;
using ::android::hardware::testing::PipeSignal;
using ::android::hidl::base::V1_0::IBase;
using ::android::hidl::manager::V1_0::IServiceManager;
using ::vendor::velmora::hardware::brain::V1_0::IVelmoraBrain;

// True when the listing has the line "pid interface instance".
bool Listed(const std::string& listing, pid_t pid, const std::string& interface,
            const std::string& instance) {
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string p, i, n;
        if (fields >> p >> i >> n && p == std::to_string(pid) && i == interface && n == instance) {
            return true;
        }
    }
    return false;
}

class HostilePeer : public RemoteTest {};

TEST_F(HostilePeer, ARefusedAddLeavesTheLiveRegistrationListedAndReachable) {
    startServer();
    // An object whose process has ended: registering it must fail, and change nothing.
    PipeSignal spareUp;
    ChildProcess spare([&] {
        ::android::hardware::configureRpcThreadpool(1, true);
        sp<RecordingBrain> impl = new RecordingBrain(nullptr);
        if (impl->registerAsService("spare") != OK) return 3;
        spareUp.send();
        ::android::hardware::joinRpcThreadpool();
        return 0;
    });
    ASSERT_EQ(spareUp.receive(), 1);
    sp<IVelmoraBrain> gone = IVelmoraBrain::getService("spare");
    ASSERT_NE(gone, nullptr);
    spare.kill(9);
    spare.wait();

    sp<IServiceManager> sm = ::android::hardware::defaultServiceManager();
    ASSERT_NE(sm, nullptr);
    hidl_vec<hidl_string> chain = {IVelmoraBrain::descriptor, IBase::descriptor};
    auto added = sm->add("default", gone, chain);
    ASSERT_TRUE(added.isOk());
    EXPECT_FALSE(static_cast<bool>(added));

    std::string listing = RunLshal();
    EXPECT_TRUE(Listed(listing, server_->pid(), IVelmoraBrain::descriptor, "default")) << listing;
    EXPECT_TRUE(Listed(listing, server_->pid(), IBase::descriptor, "default")) << listing;

    sp<IVelmoraBrain> brain = IVelmoraBrain::getService();
    ASSERT_NE(brain, nullptr);
    EXPECT_TRUE(brain->notifyAppResume("still", 3).isOk());
    EXPECT_EQ(nextRecord(), "notifyAppResume|" + Digest(std::string("still")) + "|3");
}

}  // namespace
}  // namespace hidltest
