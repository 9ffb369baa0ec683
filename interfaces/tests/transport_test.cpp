// The transport across processes: death notification and re-registration, the thread
// pool, lookups in the same process, confinement, and refusing half-written replies.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <android/hidl/manager/1.0/IServiceManager.h>
#include <android/hidl/manager/1.0/IServiceNotification.h>
#include <hidl/ServiceManagement.h>
#include <hwbinder/IInterface.h>
#include <hwbinder/Parcel.h>
#include <hwbinder/ProcessState.h>
#include <platform/root.h>
#include <platform/wait_until.h>
#include <vendor/velmora/zezodazoz/engineer/1.0/BpHwEngineer.h>

#include "remote_fixture.h"

namespace hidltest {
namespace {

using ::android::OK;
using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::IBinder;
using ::android::hardware::IInterface;
using ::android::hardware::Parcel;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::testing::ChildProcess;
using ::android::hardware::testing::PipeSignal;
using ::android::hidl::base::V1_0::IBase;
using ::android::hidl::manager::V1_0::IServiceManager;
using ::android::hidl::manager::V1_0::IServiceNotification;
using ::vendor::velmora::hardware::brain::V1_0::IVelmoraBrain;
using ::vendor::velmora::zezodazoz::engineer::V1_0::IEngineer;

// Death recipient that counts serviceDied calls, keeps the last cookie and the promoted object,
// and wakes any thread blocked in waitCalled.
class CountingRecipient : public hidl_death_recipient {
  public:
    void serviceDied(uint64_t cookie, const wp<IBase>& who) override {
        std::lock_guard<std::mutex> guard(mMutex);
        ++calls;
        lastCookie = cookie;
        // Promotes the weak reference while still under the lock; the result is null if the object
        // is already gone.
        lastWho = who.promote();
        mCond.notify_all();
    }
    bool waitCalled(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mMutex);
        // Returns true as soon as at least one call has arrived, or false if limit elapses first.
        // The predicate also guards against spurious wakeups.
        return mCond.wait_for(lock, limit, [this] { return calls > 0; });
    }
    int calls = 0;
    uint64_t lastCookie = 0;
    sp<IBase> lastWho;

  private:
    std::mutex mMutex;
    std::condition_variable mCond;
};

// Waits (bounded) until the manager no longer knows IVelmoraBrain/default.
bool waitUnregistered() {
    // Polls every 10 ms for up to 10 s, and returns false if IVelmoraBrain/default can still be
    // found when the time runs out.
    return platform::WaitUntil([] { return IVelmoraBrain::tryGetService() == nullptr; },
                               std::chrono::seconds(10), std::chrono::milliseconds(10));
}

class TransportTest : public RemoteTest {};

// A server killed with SIGKILL cannot unregister itself, so its death is reported by the
// transport. Each linked recipient must fire exactly once with its own cookie, an unlinked one
// never, and a restarted server must be found under the same name.
TEST_F(TransportTest, KillNineReachesEveryRecipientOnceAndARestartIsFound) {
    startServer();
    sp<IVelmoraBrain> brain = IVelmoraBrain::getService();
    sp<IEngineer> engineer = IEngineer::getService();
    ASSERT_NE(brain, nullptr);
    ASSERT_NE(engineer, nullptr);
    sp<CountingRecipient> first = new CountingRecipient();
    sp<CountingRecipient> second = new CountingRecipient();
    sp<CountingRecipient> never = new CountingRecipient();
    ASSERT_TRUE(static_cast<bool>(brain->linkToDeath(first, 42)));
    ASSERT_TRUE(static_cast<bool>(engineer->linkToDeath(second, 7)));
    ASSERT_TRUE(static_cast<bool>(brain->linkToDeath(never, 1)));
    // The first unlink removes never; the second finds nothing to remove and returns false.
    EXPECT_TRUE(static_cast<bool>(brain->unlinkToDeath(never)));
    EXPECT_FALSE(static_cast<bool>(brain->unlinkToDeath(never)));

    auto killed = std::chrono::steady_clock::now();
    // Signal 9 ends the server without running any of its code.
    server_->kill(9);
    ASSERT_TRUE(first->waitCalled(std::chrono::seconds(10)));
    ASSERT_TRUE(second->waitCalled(std::chrono::seconds(10)));
    auto latency = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - killed);
    // The time from the kill until both recipients have fired is reported as a test property
    // rather than asserted.
    RecordProperty("death_notification_ms", static_cast<int>(latency.count()));
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(first->lastCookie, 42u);
    // who is the object the recipient was linked to, so it compares equal to brain itself.
    EXPECT_EQ(first->lastWho.get(), static_cast<IBase*>(brain.get()));
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(second->lastCookie, 7u);
    EXPECT_EQ(never->calls, 0);

    // The old proxy stays dead: calls on it fail with a dead-object status and do not reach the
    // new server.
    EXPECT_TRUE(brain->notifyAppResume("a", 1).isDeadObject());
    // The manager must drop the dead server's registration before the restart.
    EXPECT_TRUE(waitUnregistered());

    startServer();
    sp<IVelmoraBrain> again = IVelmoraBrain::getService();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->notifyAppResume("back", 2).isOk());
    // The new server's record line shows that the call reached the new implementation; "back" is
    // digested as "4:" followed by its hash.
    EXPECT_EQ(nextRecord(), "notifyAppResume|" + Digest(std::string("back")) + "|2");
    // first stays at 1 because it was linked to the old object, and nothing is linked to the new
    // one.
    EXPECT_EQ(first->calls, 1);
}

// Sends generateAttkKeyPair as a one-way call from a hand-built parcel. The transact succeeds on
// the client side, but the call must not run, so the next record comes from the two-way call.
TEST_F(TransportTest, OneWayFlagOnAnOwnMethodDoesNotReachTheImplementation) {
    startServer();
    sp<IEngineer> engineer = IEngineer::getService();
    ASSERT_NE(engineer, nullptr);
    Parcel data;
    data.writeInterfaceToken(IEngineer::descriptor);
    // This argument is copyCount 5, so a record "generateAttkKeyPair|5" would show that the
    // one-way call got through.
    data.writeUint32(5);
    // The static_cast relies on the service living in another process, so that getService returned
    // a BpHwEngineer proxy whose binder is the remote handle.
    sp<IBinder> binder = IInterface::asBinder(
        static_cast<::vendor::velmora::zezodazoz::engineer::V1_0::BpHwEngineer*>(engineer.get()));
    EXPECT_EQ(binder->transact(
                  ::vendor::velmora::zezodazoz::engineer::V1_0::kEngineerCode_generateAttkKeyPair,
                  data, nullptr, IBinder::FLAG_ONEWAY),
              OK);
    // The same connection serves in order: the next record is the two-way call.
    EXPECT_EQ(static_cast<int32_t>(engineer->generateAttkKeyPair(9)), 9);
    EXPECT_EQ(nextRecord(), "generateAttkKeyPair|9");
}

// An engineer whose readEngineerData result cannot fit in a reply.
class OversizedEngineer : public RecordingEngineer {
  public:
    OversizedEngineer() : RecordingEngineer(nullptr) {}
    Return<void> readEngineerData(uint32_t, readEngineerData_cb cb) override {
        // 2 MiB of zero bytes, which the test expects the server to fail to write into a reply.
        cb(hidl_vec<uint8_t>(2 * 1024 * 1024));
        return ::android::hardware::Void();
    }
};

TEST_F(TransportTest, AReplyWhoseWriteFailedIsAFailedTransaction) {
    server_ = std::make_unique<ChildProcess>([this] {
        ::android::hardware::configureRpcThreadpool(1, true);
        sp<OversizedEngineer> engineer = new OversizedEngineer();
        // Exit code 3 marks a failed registration.
        if (engineer->registerAsService() != OK) return 3;
        registered_.send();
        ::android::hardware::joinRpcThreadpool();
        return 0;
    });
    // Blocks until the child has registered, so that getService below finds it.
    ASSERT_EQ(registered_.receive(), 1);
    sp<IEngineer> engineer = IEngineer::getService();
    ASSERT_NE(engineer, nullptr);
    bool called = false;
    Return<void> ret =
        engineer->readEngineerData(1, [&](const hidl_vec<uint8_t>&) { called = true; });
    // The failed reply write reaches the client as a failed transaction, and the callback is never
    // invoked.
    ASSERT_FALSE(ret.isOk());
    EXPECT_EQ(ret.status().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(ret.status().transactionError(), ::android::FAILED_TRANSACTION);
    EXPECT_FALSE(called);
    // The server keeps serving after the failed reply: 9 - 4 = 5.
    EXPECT_EQ(static_cast<int32_t>(engineer->startAgeVibrate(9, 4)), 5);
}

// A service registered in the same process is found as the object itself, with no proxy in
// between.
TEST(SameProcess, LookupGivesTheObjectItselfAndTheListingToolShowsIt) {
    platform::TempRoot root;
    ::android::hardware::testing::ServiceManagerProcess manager;
    ASSERT_TRUE(manager.ok());
    sp<RecordingBrain> impl = new RecordingBrain(nullptr);
    ASSERT_EQ(impl->registerAsService(), OK);
    sp<IVelmoraBrain> found = IVelmoraBrain::getService();
    EXPECT_EQ(found.get(), impl.get());
    EXPECT_FALSE(found->isRemote());
    // With getStub set to true, the lookup still returns the same local object.
    EXPECT_EQ(IVelmoraBrain::getService("default", true /* getStub */).get(), impl.get());
    // The registration covers the interface chain, so IBase/default also resolves to impl.
    sp<IBase> base = IBase::getService();
    EXPECT_EQ(base.get(), static_cast<IBase*>(impl.get()));

    // lshal lists both descriptors of the chain with this process' pid.
    std::string text = RunLshal();
    // Rows in the listing carry the serving pid followed by a space.
    std::string self = std::to_string(getpid());
    EXPECT_NE(text.find(self + " "), std::string::npos) << text;
    EXPECT_NE(text.find("vendor.velmora.hardware.brain@1.0::IVelmoraBrain"), std::string::npos)
        << text;
    EXPECT_NE(text.find("android.hidl.base@1.0::IBase"), std::string::npos) << text;
}

TEST(NoManager, RegistrationFailsAndLookupsGiveNull) {
    platform::TempRoot root;
    sp<RecordingBrain> impl = new RecordingBrain(nullptr);
    // Registration fails with NO_INIT when no manager is running, and the lookups and notification
    // request below also fail.
    EXPECT_EQ(impl->registerAsService(), ::android::NO_INIT);
    EXPECT_EQ(IVelmoraBrain::getService(), nullptr);
    EXPECT_EQ(IVelmoraBrain::tryGetService(), nullptr);
    EXPECT_EQ(::android::hardware::defaultServiceManager(), nullptr);
    EXPECT_FALSE(IVelmoraBrain::registerForNotifications("default", nullptr));
}

// Listener that keeps each registration it hears as "fqName/name old" or "fqName/name new",
// depending on preexisting.
class Notifications : public IServiceNotification {
  public:
    Return<void> onRegistration(const hidl_string& fqName, const hidl_string& name,
                                bool preexisting) override {
        std::lock_guard<std::mutex> guard(mMutex);
        seen.push_back(std::string(fqName) + "/" + std::string(name) +
                       (preexisting ? " old" : " new"));
        mCond.notify_all();
        return ::android::hardware::Void();
    }
    bool waitFor(size_t count) {
        std::unique_lock<std::mutex> lock(mMutex);
        // Waits up to 10 s for at least count entries, and returns false on timeout.
        return mCond.wait_for(lock, std::chrono::seconds(10), [&] { return seen.size() >= count; });
    }
    std::vector<std::string> seen;

  private:
    std::mutex mMutex;
    std::condition_variable mCond;
};

TEST_F(TransportTest, NotificationsForRegisteredAndNewServices) {
    // onRegistration arrives in this process as an incoming call, so the client also starts its
    // own thread pool below.
    startServer();
    ::android::hardware::ProcessState::self()->startThreadPool();
    sp<Notifications> listener = new Notifications();
    ASSERT_TRUE(IVelmoraBrain::registerForNotifications("default", listener));
    // The server has already registered, so the first entry arrives at once with preexisting set.
    ASSERT_TRUE(listener->waitFor(1));
    server_->kill(9);
    // Reaps the killed child before checking that its registration is gone.
    server_->wait();
    ASSERT_TRUE(waitUnregistered());
    startServer();
    // The restart is reported again, this time as new. The unregistration in between adds no
    // entry, so exactly two entries are expected.
    ASSERT_TRUE(listener->waitFor(2));
    EXPECT_EQ(listener->seen, (std::vector<std::string>{
                                  "vendor.velmora.hardware.brain@1.0::IVelmoraBrain/default old",
                                  "vendor.velmora.hardware.brain@1.0::IVelmoraBrain/default new"}));
}

// ---------------------------------------------------------------------------------------------
// The thread pool, shown with signals between the processes.

// dumpsys("hold") waits, while it runs, until another transaction is waiting for a pool
// thread, reports 'p', then waits for a release byte; dumpsys("wait") reports 'e' and waits
// for a release byte; dumpsys("peek") returns at once. Each returns the largest number of
// calls seen running at once; "hold" returns -2 when no waiting transaction showed up.
class PoolBrain : public RecordingBrain {
  public:
    PoolBrain(PipeSignal* toClient, PipeSignal* fromClient)
        : RecordingBrain(nullptr), mToClient(toClient), mFromClient(fromClient) {}

    Return<int32_t> dumpsys(const hidl_string& cmd, const hidl_string&,
                            const hidl_string&) override {
        // mRunning counts the calls inside dumpsys right now, and mMax keeps the highest value it
        // has reached.
        int now = ++mRunning;
        int seen = mMax.load();
        // Lock-free maximum: on failure, compare_exchange_weak reloads seen, and the loop ends
        // once now is stored or another thread has stored something at least as large. For
        // example, with two calls running, the second sees now 2 and seen 1, and stores 2.
        while (now > seen && !mMax.compare_exchange_weak(seen, now)) {
        }
        int32_t result = 0;
        if (cmd == "hold") {
            // 'a' tells the client that this call is inside the implementation before the client
            // starts the next call.
            mToClient->send('a');
            // Polls every 100 µs for up to 10 s for an incoming transaction that has no free pool
            // thread.
            const bool waiting = platform::WaitUntil(
                [] { return ::android::hardware::details::poolHasWaitingInput(); },
                std::chrono::seconds(10), std::chrono::microseconds(100));
            mToClient->send(waiting ? 'p' : 'x');
            mFromClient->receive();
            // -2 when nothing waited, which differs from any count a call can report.
            result = waiting ? mMax.load() : -2;
        } else if (cmd == "wait") {
            mToClient->send('e');
            mFromClient->receive();
            result = mMax.load();
        } else {
            result = mMax.load();
        }
        // Decremented on every path before returning, so later calls count only the calls still
        // running.
        --mRunning;
        return result;
    }

  private:
    PipeSignal* mToClient;
    PipeSignal* mFromClient;
    std::atomic<int> mRunning{0};
    std::atomic<int> mMax{0};
};

class PoolTest : public RemoteTest {
  protected:
    // Runs the server in a child with the given pool size, registers a PoolBrain wired to the
    // fixture's two signals, and fetches the proxy once registration is signalled.
    void startPoolServer(size_t threads) {
        server_ = std::make_unique<ChildProcess>([this, threads] {
            ::android::hardware::configureRpcThreadpool(threads, true);
            sp<PoolBrain> brain = new PoolBrain(&toClient_, &fromClient_);
            if (brain->registerAsService() != OK) return 3;
            registered_.send();
            ::android::hardware::joinRpcThreadpool();
            return 0;
        });
        ASSERT_EQ(registered_.receive(), 1);
        brain_ = IVelmoraBrain::getService();
        ASSERT_NE(brain_, nullptr);
    }

    // A transport failure gives -100, which no dumpsys branch returns.
    int32_t call(const char* cmd) { return brain_->dumpsys(cmd, "", "").withDefault(-100); }

    PipeSignal toClient_;
    PipeSignal fromClient_;
    sp<IVelmoraBrain> brain_;
};

TEST_F(PoolTest, PoolOfOneRunsOneCallAtATime) {
    startPoolServer(1);
    int32_t held = 0, peeked = 0;
    std::thread a([&] { held = call("hold"); });
    // Waits for hold to start before sending peek, so that peek is the second call.
    ASSERT_EQ(toClient_.receive(), 'a');
    std::thread b([&] { peeked = call("peek"); });
    // The second call waits for the only pool thread while the first one runs.
    EXPECT_EQ(toClient_.receive(), 'p');
    // The single release byte lets hold finish, and peek then runs alone on the freed thread.
    fromClient_.send();
    a.join();
    b.join();
    // held == 1 shows that peek had not started while hold ran, and peeked == 1 shows that hold
    // had already left.
    EXPECT_EQ(held, 1);
    EXPECT_EQ(peeked, 1);
}

TEST_F(PoolTest, PoolOfThreeRunsThreeCallsAtOnce) {
    startPoolServer(3);
    int32_t results[3] = {0, 0, 0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&, i] { results[i] = call("wait"); });
    // All three are inside the implementation before any is released.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(toClient_.receive(), 'e') << i;
    for (int i = 0; i < 3; ++i) fromClient_.send();
    for (auto& t : threads) t.join();
    // Each call saw three running at once, because none was released before all three had reported
    // 'e'.
    for (int32_t r : results) EXPECT_EQ(r, 3);
}

// A server whose only pool thread, inside a call, makes a call of its own.
class CallingOutBrain : public RecordingBrain {
  public:
    CallingOutBrain() : RecordingBrain(nullptr) {}
    // Lists the manager's registrations from inside a call. It returns -1 when no manager is
    // available or the list call fails, and count stays -1 if the callback never runs.
    Return<int32_t> dumpsys(const hidl_string&, const hidl_string&, const hidl_string&) override {
        int32_t count = -1;
        sp<IServiceManager> sm = ::android::hardware::defaultServiceManager();
        if (sm == nullptr) return -1;
        Return<void> ret = sm->list([&](const hidl_vec<hidl_string>& names) {
            count = static_cast<int32_t>(names.size());
        });
        return ret.isOk() ? count : -1;
    }
};

// The only pool thread makes a nested call to the service manager, and the nested reply reaches
// that same thread, so one thread is enough.
TEST_F(PoolTest, ServerWithOneThreadCanCallOut) {
    server_ = std::make_unique<ChildProcess>([this] {
        ::android::hardware::configureRpcThreadpool(1, true);
        sp<CallingOutBrain> brain = new CallingOutBrain();
        if (brain->registerAsService() != OK) return 3;
        registered_.send();
        ::android::hardware::joinRpcThreadpool();
        return 0;
    });
    ASSERT_EQ(registered_.receive(), 1);
    sp<IVelmoraBrain> brain = IVelmoraBrain::getService();
    ASSERT_NE(brain, nullptr);
    // Two registrations: IVelmoraBrain/default and IBase/default.
    EXPECT_EQ(static_cast<int32_t>(brain->dumpsys("", "", "")), 2);
}

// ---------------------------------------------------------------------------------------------
// Confinement

TEST(Confinement, ModesIgnoreTheUmaskAndOtherUsersAreKeptOut) {
    platform::TempRoot root;
    // The umask is 0 while the manager starts, so the modes checked below come from the manager
    // setting them explicitly.
    mode_t old = umask(0);
    ::android::hardware::testing::ServiceManagerProcess manager;
    umask(old);
    ASSERT_TRUE(manager.ok());
    struct stat st;
    ASSERT_EQ(stat(platform::RootPath("/dev/hwbinder").c_str(), &st), 0);
    // Only the owner and the group may enter the socket directory.
    EXPECT_EQ(st.st_mode & 07777, 0770u);
    ASSERT_EQ(stat(platform::RootPath("/dev/hwbinder/manager").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);

    sp<RecordingBrain> impl = new RecordingBrain(nullptr);
    ASSERT_EQ(impl->registerAsService(), OK);
    // The remaining checks switch user, which needs root; non-root runs stop here after the mode
    // checks.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";

    // Everything above the socket directory is open to all; the directory itself is not.
    chmod(root.dir().c_str(), 0755);
    ChildProcess other([] {
        // The group is set first because after setuid drops root, setgid is no longer permitted.
        // Each failing step returns its own code, from 10 to 12.
        if (setgid(65534) != 0 || setuid(65534) != 0) return 10;
        if (IVelmoraBrain::tryGetService() != nullptr) return 11;
        sp<RecordingBrain> intruder = new RecordingBrain(nullptr);
        // Registration from the other user must fail as well.
        if (intruder->registerAsService() == OK) return 12;
        return 0;
    });
    EXPECT_EQ(other.wait(), 0);
    // The registration of this process is still the one found.
    EXPECT_EQ(IVelmoraBrain::getService().get(), impl.get());
}

}  // namespace
}  // namespace hidltest
