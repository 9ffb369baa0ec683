// A served process and the service manager against peers that misbehave on purpose: a
// peer that sends a message a byte at a time, one that forges reference messages, and a
// registration of an object nobody serves. Each peer is a real process or a real socket.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>
#include <chrono>
#include <future>
#include <sstream>
#include <string>

#include <android/hidl/manager/1.0/IServiceManager.h>
#include <cutils/properties.h>
#include <hidl/ServiceManagement.h>
#include <hidl/testing/WirePeer.h>

#include "remote_fixture.h"

namespace hidltest {
namespace {

using ::android::OK;
using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::testing::ChildProcess;
using ::android::hardware::testing::PipeSignal;
using ::android::hardware::testing::WirePeer;
using ::android::hidl::base::V1_0::IBase;
using ::android::hidl::manager::V1_0::IServiceManager;
using ::vendor::velmora::hardware::brain::V1_0::IVelmoraBrain;
using ::vendor::velmora::zezodazoz::engineer::V1_0::IEngineer;

// The number of descriptors process pid has open.
int OpenDescriptors(pid_t pid) {
    std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return -1;
    int n = 0;
    while (struct dirent* entry = readdir(d)) {
        if (entry->d_name[0] != '.') ++n;
    }
    closedir(d);
    return n;
}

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

// A peer that sends a HELLO a byte at a time against a message deadline.
struct Drip {
    const char* name;
    const char* deadlineMs;  // the service's message deadline
    int intervalMs;          // between two bytes of the drip
    size_t mostBytesSent;    // before the service has closed the connection
};

void PrintTo(const Drip& drip, std::ostream* out) {
    *out << drip.name;
}

class DrippingPeer : public RemoteTest, public ::testing::WithParamInterface<Drip> {};

TEST_P(DrippingPeer, IsDroppedAtItsDeadlineAndOthersAreAnswered) {
    const Drip& drip = GetParam();
    // A short deadline keeps the test short; the service reads it when it starts.
    property_set("hidl.transport.message_timeout_ms", drip.deadlineMs);
    startServer(1);  // one pool thread: a peer that held it would stop the service
    sp<IEngineer> engineer = IEngineer::getService();
    ASSERT_NE(engineer, nullptr);

    WirePeer peer(server_->pid());
    ASSERT_TRUE(peer.ok());
    std::string hello = WirePeer::hello(WirePeer::Kind::kCall, 0x5eed);
    ASSERT_TRUE(peer.send(hello.substr(0, 1)));
    auto answer = std::async(std::launch::async,
                             [&] { return static_cast<int32_t>(engineer->startAgeVibrate(9, 4)); });
    // Whatever happens below, the call ends before the test does (a stuck service is
    // killed first, and the call then fails).
    struct KillServerFirst {
        ChildProcess* server;
        ~KillServerFirst() { server->kill(9); }
    } killServerFirst{server_.get()};

    // One byte per interval, until the service closes the connection.
    size_t sent = 1;
    bool dropped = false;
    while (!dropped && sent < hello.size()) {
        dropped = peer.waitClosed(drip.intervalMs);
        if (!dropped && !peer.send(hello.substr(sent++, 1))) break;
    }
    EXPECT_TRUE(dropped);
    EXPECT_LE(sent, drip.mostBytesSent) << "the connection outlived its message deadline";

    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(answer.get(), 5);
    EXPECT_EQ(nextRecord(), "startAgeVibrate|9|4");
}

INSTANTIATE_TEST_SUITE_P(
    Drips, DrippingPeer,
    ::testing::Values(
        // Every wait for the next byte outlives the deadline.
        Drip{"SlowerThanTheDeadline", "700", 2000, 1},
        // Every byte comes well within the deadline, but the 48 take over two seconds: a
        // deadline renewed by each byte would let the message through.
        Drip{"FasterThanTheDeadline", "500", 50, 47}),
    [](const ::testing::TestParamInfo<Drip>& info) { return std::string(info.param.name); });

TEST_F(HostilePeer, ForgedAcquireForMessagesMakeTheServiceHoldNothing) {
    startServer();
    sp<IVelmoraBrain> brain = IVelmoraBrain::getService();
    ASSERT_NE(brain, nullptr);
    ASSERT_TRUE(brain->notifyAppResume("before", 1).isOk());
    EXPECT_EQ(nextRecord(), "notifyAppResume|" + Digest(std::string("before")) + "|1");
    const int before = OpenDescriptors(server_->pid());
    ASSERT_GT(before, 0);

    constexpr int kForgeries = 25000;
    // A peer that was handed nothing names every low object id and made-up receivers.
    {
        WirePeer forger(server_->pid());
        ASSERT_TRUE(forger.ok());
        std::string burst = WirePeer::hello(WirePeer::Kind::kControl, 0xf00d);
        for (int i = 0; i < kForgeries; ++i) {
            burst += WirePeer::acquireFor(static_cast<uint64_t>(i % 8), 1, getpid(),
                                          0x100000 + static_cast<uint64_t>(i));
        }
        ASSERT_TRUE(forger.send(burst));
        ASSERT_TRUE(forger.finish(30000));
    }
    // This process holds the brain: under its own identity it passes references on to
    // made-up tokens of its own pid and to processes that do not exist.
    {
        WirePeer holder(server_->pid());
        ASSERT_TRUE(holder.ok());
        std::string burst = WirePeer::hello(WirePeer::Kind::kControl, WirePeer::ownToken());
        for (int i = 0; i < kForgeries; ++i) {
            int32_t pid = i % 2 == 0 ? getpid() : 0x3ffff000 + i;
            burst += WirePeer::acquireFor(static_cast<uint64_t>(i % 8), 1, pid,
                                          0x200000 + static_cast<uint64_t>(i));
        }
        ASSERT_TRUE(holder.send(burst));
        ASSERT_TRUE(holder.finish(30000));
    }

    EXPECT_EQ(OpenDescriptors(server_->pid()), before);
    EXPECT_TRUE(brain->notifyAppResume("after", 2).isOk());
    EXPECT_EQ(nextRecord(), "notifyAppResume|" + Digest(std::string("after")) + "|2");
}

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
