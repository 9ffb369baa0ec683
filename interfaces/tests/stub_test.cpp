// The generated bindings in one process: stub dispatch, proxy checks, the passthrough
// wrapper, casts and the fatal texts of the result callbacks.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <cutils/trace.h>
#include <hidl/HidlPassthroughSupport.h>
#include <hidl/Static.h>
#include <log/log_capture.h>
#include <platform/trace_capture.h>
#include <vendor/velmora/hardware/brain/1.0/BnHwVelmoraBrain.h>
#include <vendor/velmora/hardware/brain/1.0/BpHwVelmoraBrain.h>
#include <vendor/velmora/zezodazoz/engineer/1.0/BnHwEngineer.h>
#include <vendor/velmora/zezodazoz/engineer/1.0/BpHwEngineer.h>
#include <vendor/velmora/zezodazoz/engineer/1.0/BsEngineer.h>

#include "test_services.h"

namespace hidltest {
namespace {

using ::android::BAD_TYPE;
using ::android::OK;
using ::android::sp;
using ::android::UNKNOWN_ERROR;
using ::android::hardware::hidl_death_recipient;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hidl::base::V1_0::IBase;
using namespace ::vendor::velmora::zezodazoz::engineer::V1_0;
using ::vendor::velmora::hardware::brain::V1_0::BnHwVelmoraBrain;
using ::vendor::velmora::hardware::brain::V1_0::IVelmoraBrain;

// A local binder that counts the transactions it is asked to run and hands them to a stub.
class CountingBinder : public ::android::hardware::BHwBinder {
  public:
    // Every transaction is forwarded to `mStub`, so the stub's behaviour is unchanged and only
    // counted.
    explicit CountingBinder(sp<IBinder> stub) : mStub(std::move(stub)) {}
    // The number of transactions that reached this binder; tests read it to see whether a proxy
    // transacted at all.
    int count = 0;

  protected:
    ::android::status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                                   TransactCallback cb) override {
        ++count;
        return mStub->transact(code, data, reply, flags, cb);
    }

  private:
    sp<IBinder> mStub;
};

// Keeps the lines that end with `suffix`. For example, "...|HIDL::IEngineer::ping::passthrough"
// matches the suffix "|HIDL::IEngineer::ping::passthrough". A line shorter than the suffix never
// matches.
std::vector<std::string> Lines(const std::vector<std::string>& all, const std::string& suffix) {
    std::vector<std::string> out;
    for (const auto& l : all) {
        if (l.size() >= suffix.size() &&
            l.compare(l.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(l);
        }
    }
    return out;
}

struct Codes {
    uint32_t code;
    const char* method;
};

TEST(EngineerStub, OneWayOwnMethodsAreRefusedWithoutCallingTheImplementation) {
    sp<RecordingEngineer> impl = new RecordingEngineer(nullptr);
    sp<BnHwEngineer> stub = new BnHwEngineer(impl);
    // Codes 1 to 24 cover the interface's own methods, and all of them are sent with the one-way
    // flag.
    for (uint32_t code = 1; code <= 24; ++code) {
        Parcel data, reply;
        data.writeInterfaceToken(IEngineer::descriptor);
        // One uint32 argument follows the token.
        data.writeUint32(1);
        EXPECT_EQ(stub->onTransact(code, data, &reply, IBinder::FLAG_ONEWAY), UNKNOWN_ERROR)
            << code;
        EXPECT_EQ(static_cast<uint32_t>(UNKNOWN_ERROR), 0x80000000u);
    }
    // The refusal comes before dispatch, so the implementation never sees a call.
    EXPECT_EQ(impl->calls(), 0);
}

TEST(EngineerStub, AnotherInterfaceTokenIsABadType) {
    sp<RecordingEngineer> impl = new RecordingEngineer(nullptr);
    sp<BnHwEngineer> stub = new BnHwEngineer(impl);
    Parcel data, reply;
    // A token for another interface is rejected before any argument is read.
    data.writeInterfaceToken(IVelmoraBrain::descriptor);
    data.writeUint32(3);
    EXPECT_EQ(stub->onTransact(kEngineerCode_generateAttkKeyPair, data, &reply, 0), BAD_TYPE);
    EXPECT_EQ(static_cast<uint32_t>(BAD_TYPE), 0x80000001u);
    // Nothing is written back on a token mismatch.
    EXPECT_EQ(reply.dataSize(), 0u);
    EXPECT_EQ(impl->calls(), 0);
}

TEST(EngineerStub, CodesOutsideTheInterfaceGoToTheBase) {
    sp<RecordingEngineer> impl = new RecordingEngineer(nullptr);
    sp<BnHwEngineer> stub = new BnHwEngineer(impl);
    // Codes below 1 and above 24 fall through to base dispatch, which does not know them either.
    for (uint32_t code : {0u, 25u, 1000u}) {
        Parcel data, reply;
        data.writeInterfaceToken(IEngineer::descriptor);
        EXPECT_EQ(stub->onTransact(code, data, &reply, 0), ::android::UNKNOWN_TRANSACTION) << code;
    }
    EXPECT_EQ(impl->calls(), 0);
}

TEST(EngineerStub, ScalarResultIsRepliedAtOnceAndEmptyResultByTheRuntime) {
    sp<RecordingEngineer> impl = new RecordingEngineer(nullptr);
    sp<BnHwEngineer> engineerStub = new BnHwEngineer(impl);
    Parcel data, reply;
    data.writeInterfaceToken(IEngineer::descriptor);
    data.writeUint32(0xFFFFFFFFu);
    int replies = 0;
    // The reply callback receives the Status first and then the int32 result.
    EXPECT_EQ(engineerStub->transact(kEngineerCode_generateAttkKeyPair, data, &reply, 0,
                                     [&](Parcel& r) {
                                         ++replies;
                                         Status s;
                                         ASSERT_EQ(::android::hardware::readFromParcel(&s, r), OK);
                                         EXPECT_TRUE(s.isOk());
                                         int32_t v;
                                         ASSERT_EQ(r.readInt32(&v), OK);
                                         // With 0xFFFFFFFF as input the implementation's answer is
                                         // -1.
                                         EXPECT_EQ(v, -1);
                                     }),
              OK);
    EXPECT_EQ(replies, 1);

    // notifyAppDied has no results: the stub returns 0 and the runtime sends the reply.
    sp<RecordingBrain> brain = new RecordingBrain(nullptr);
    sp<BnHwVelmoraBrain> brainStub = new BnHwVelmoraBrain(brain);
    Parcel bdata, breply;
    bdata.writeInterfaceToken(IVelmoraBrain::descriptor);
    hidl_string empty;
    size_t parent;
    // A hidl_string goes into the parcel as its struct buffer followed by its embedded data,
    // written against that buffer as parent. After it comes the uint32 argument.
    bdata.writeBuffer(&empty, sizeof(empty), &parent);
    ::android::hardware::writeEmbeddedToParcel(empty, &bdata, parent, 0);
    bdata.writeUint32(7);
    replies = 0;
    // Code 3 is notifyAppDied here; its single reply is sent by the runtime and not by the stub.
    EXPECT_EQ(brainStub->transact(3, bdata, &breply, 0, [&](Parcel&) { ++replies; }), OK);
    EXPECT_EQ(replies, 1);
    EXPECT_EQ(brain->calls(), 1);
}

TEST(EngineerProxy, NullCallbackFailsWithoutTransaction) {
    sp<RecordingEngineer> impl = new RecordingEngineer(nullptr);
    sp<CountingBinder> binder = new CountingBinder(new BnHwEngineer(impl));
    sp<IEngineer> proxy = new BpHwEngineer(binder);
    platform::trace::TraceCapture traces;
    // Tracing is switched on only after the capture exists, so every HAL trace line is caught.
    atrace_set_enabled_tags(ATRACE_TAG_HAL);

    // A null callback is rejected inside the proxy, before any transaction and before any trace
    // line.
    Return<void> ret = proxy->getDeviceId(nullptr);
    ASSERT_FALSE(ret.isOk());
    EXPECT_EQ(ret.status().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(ret.status().exceptionMessage(), "Null synchronous callback passed.");
    EXPECT_EQ(binder->count, 0);
    EXPECT_TRUE(traces.Lines().empty());

    bool called = false;
    ASSERT_TRUE(proxy->getDeviceId([&](int32_t, const hidl_string&) { called = true; }).isOk());
    EXPECT_TRUE(called);
    // A valid callback costs exactly one transaction.
    EXPECT_EQ(binder->count, 1);
    // A result the implementation built on its stack still reaches a caller in this process.
    std::string translated;
    ASSERT_TRUE(
        proxy
            ->translateCommand(PatternString(3, 100), [&](const hidl_string& t) { translated = t; })
            .isOk());
    EXPECT_EQ(translated, answer::Translate(PatternString(3, 100)));
    atrace_set_enabled_tags(0);
    std::vector<std::string> lines = traces.Lines();
    // Proxy and stub share this process, so one capture sees both the client line and the server
    // line.
    EXPECT_EQ(Lines(lines, "|HIDL::IEngineer::getDeviceId::client").size(), 1u);
    EXPECT_EQ(Lines(lines, "|HIDL::IEngineer::getDeviceId::server").size(), 1u);
}

TEST(EngineerProxy, FailedRemoteStatusSkipsTheCallback) {
    // A binder that answers every call with a failed Status.
    struct Failing : ::android::hardware::BHwBinder {
        ::android::status_t onTransact(uint32_t, const Parcel&, Parcel* reply, uint32_t,
                                       TransactCallback) override {
            // The failure Status is the whole reply, so the proxy reads a failed status and stops
            // there.
            return ::android::hardware::writeToParcel(
                Status::fromExceptionCode(Status::EX_SECURITY, "no"), reply);
        }
    };
    sp<IEngineer> proxy = new BpHwEngineer(new Failing());
    bool called = false;
    Return<void> ret = proxy->readEngineerData(1, [&](const hidl_vec<uint8_t>&) { called = true; });
    ASSERT_FALSE(ret.isOk());
    EXPECT_EQ(ret.status().exceptionCode(), Status::EX_SECURITY);
    EXPECT_FALSE(called);
    // For a method with a direct result, a failed return carries no value.
    Return<bool> direct = proxy->saveEngineerData(1, {}, 0);
    ASSERT_FALSE(direct.isOk());
    // `withDefault` hands back the supplied default because the status failed.
    EXPECT_TRUE(direct.withDefault(true));
}

TEST(EngineerBase, ChainDefaultsAndCasts) {
    sp<RecordingEngineer> impl = new RecordingEngineer(nullptr);
    std::vector<std::string> chain;
    ASSERT_TRUE(impl->interfaceChain([&](const hidl_vec<hidl_string>& c) {
                        for (const auto& d : c) chain.push_back(d);
                    })
                    .isOk());
    EXPECT_EQ(chain, (std::vector<std::string>{"vendor.velmora.zezodazoz.engineer@1.0::IEngineer",
                                               "android.hidl.base@1.0::IBase"}));
    EXPECT_FALSE(impl->isRemote());
    // A local object accepts no death link and has none to remove.
    EXPECT_FALSE(static_cast<bool>(impl->linkToDeath(nullptr, 0)));
    EXPECT_FALSE(static_cast<bool>(impl->unlinkToDeath(nullptr)));
    int32_t pid = 0;
    ASSERT_TRUE(impl->getDebugInfo([&](const auto& info) {
                        pid = info.pid;
                        EXPECT_EQ(info.ptr, 0u);
                        EXPECT_EQ(info.arch,
                                  ::android::hidl::base::V1_0::DebugInfo::Architecture::IS_64BIT);
                    })
                    .isOk());
    // A local object reports pid -1 and pointer 0.
    EXPECT_EQ(pid, -1);

    // Casting null succeeds and yields null.
    Return<sp<IEngineer>> fromNull = IEngineer::castFrom(sp<IBase>(nullptr));
    EXPECT_TRUE(fromNull.isOk());
    EXPECT_EQ(static_cast<sp<IEngineer>>(fromNull), nullptr);
    EXPECT_EQ(static_cast<sp<IEngineer>>(IEngineer::castFrom(sp<IBase>(impl))).get(), impl.get());
    sp<IBase> brain = new RecordingBrain(nullptr);
    // A brain is not an engineer, so the cast yields null.
    EXPECT_EQ(static_cast<sp<IEngineer>>(IEngineer::castFrom(brain)), nullptr);

    // A proxy says it is remote and knows no recipient it never linked.
    sp<IEngineer> proxy = new BpHwEngineer(new BnHwEngineer(impl));
    EXPECT_TRUE(proxy->isRemote());
    struct Recipient : hidl_death_recipient {
        void serviceDied(uint64_t, const ::android::wp<IBase>&) override {}
    };
    // Removing a recipient that was never linked fails.
    EXPECT_FALSE(static_cast<bool>(proxy->unlinkToDeath(new Recipient())));
}

TEST(EngineerRegistration, ConstructorsAreEnteredForTheDescriptor) {
    auto& bn = ::android::hardware::details::getBnConstructorMap();
    auto& bs = ::android::hardware::details::getBsConstructorMap();
    ASSERT_TRUE(bn.contains(IEngineer::descriptor));
    ASSERT_TRUE(bs.contains(IEngineer::descriptor));
    sp<RecordingEngineer> impl = new RecordingEngineer(nullptr);
    // Both maps are keyed by descriptor and build an object from the raw implementation pointer: a
    // stub here, a passthrough wrapper below.
    sp<IBinder> stub = bn.get(IEngineer::descriptor)(impl.get());
    EXPECT_NE(stub->localBinder(), nullptr);
    sp<IBase> wrapper = bs.get(IEngineer::descriptor)(impl.get());
    EXPECT_NE(dynamic_cast<BsEngineer*>(wrapper.get()), nullptr);
    // One stub per implementation while it lives.
    EXPECT_EQ(::android::hardware::getOrCreateCachedBinder(impl.get()),
              ::android::hardware::getOrCreateCachedBinder(impl.get()));
}

TEST(EngineerPassthrough, ForwardsTracesAndChecksTheCallback) {
    sp<RecordingEngineer> impl = new RecordingEngineer(nullptr);
    // Wraps the local implementation in its passthrough class; the wrapper is still local.
    sp<IEngineer> wrapper = ::android::hardware::wrapPassthrough<IEngineer>(impl);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_FALSE(wrapper->isRemote());
    platform::trace::TraceCapture traces;
    atrace_set_enabled_tags(ATRACE_TAG_HAL);

    Return<void> nullCb = wrapper->translateCommand("x", nullptr);
    EXPECT_EQ(nullCb.status().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
    EXPECT_EQ(nullCb.status().exceptionMessage(), "Null synchronous callback passed.");
    // The null callback is refused by the wrapper, so the implementation is never reached.
    EXPECT_EQ(impl->calls(), 0);

    std::string out;
    ASSERT_TRUE(wrapper->translateCommand("abc", [&](const hidl_string& s) { out = s; }).isOk());
    // Example: translateCommand reverses its input, so "abc" becomes "cba".
    EXPECT_EQ(out, "cba");
    // Example: startAgeVibrate(5, 2) answers 3.
    EXPECT_EQ(static_cast<int32_t>(wrapper->startAgeVibrate(5, 2)), 3);
    EXPECT_TRUE(wrapper->ping().isOk());
    atrace_set_enabled_tags(0);
    std::vector<std::string> lines = traces.Lines();
    // Each forwarded method, ping included, leaves exactly one passthrough trace line.
    EXPECT_EQ(Lines(lines, "|HIDL::IEngineer::translateCommand::passthrough").size(), 1u);
    EXPECT_EQ(Lines(lines, "|HIDL::IEngineer::startAgeVibrate::passthrough").size(), 1u);
    EXPECT_EQ(Lines(lines, "|HIDL::IEngineer::ping::passthrough").size(), 1u);
    // Only translateCommand with a callback and startAgeVibrate reach the implementation's
    // counter.
    EXPECT_EQ(impl->calls(), 2);
}

// An engineer whose notifySyspropsChanged blocks until released, to fill the one-way queue.
class BlockingEngineer : public RecordingEngineer {
  public:
    BlockingEngineer() : RecordingEngineer(nullptr) {}
    // Counts its entry, wakes `waitEntered`, then blocks until `release` sets `mReleased`. While
    // it blocks, the wrapper's runner thread stays busy and later one-way calls pile up in the
    // queue.
    Return<void> notifySyspropsChanged() override {
        std::unique_lock<std::mutex> lock(mMutex);
        ++mEntered;
        mCond.notify_all();
        mCond.wait(lock, [this] { return mReleased; });
        return ::android::hardware::Void();
    }
    // Returns once at least one call has entered `notifySyspropsChanged`.
    void waitEntered() {
        std::unique_lock<std::mutex> lock(mMutex);
        mCond.wait(lock, [this] { return mEntered > 0; });
    }
    // Sets the flag under the mutex and wakes every blocked call, so each waiter sees it.
    void release() {
        std::lock_guard<std::mutex> guard(mMutex);
        mReleased = true;
        mCond.notify_all();
    }

  private:
    std::mutex mMutex;
    std::condition_variable mCond;
    int mEntered = 0;
    bool mReleased = false;
};

TEST(EngineerPassthrough, OneWayQueueHoldsAtMost3000Tasks) {
    sp<BlockingEngineer> impl = new BlockingEngineer();
    sp<IEngineer> wrapper = new BsEngineer(impl);
    ASSERT_TRUE(wrapper->notifySyspropsChanged().isOk());
    // Waiting here ensures the first task has left the queue, so exactly 3000 more can be queued.
    impl->waitEntered();  // the runner thread now holds the first task
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(wrapper->notifySyspropsChanged().isOk()) << i;
    // The next call beyond 3000 queued tasks is refused at once, not queued.
    Return<void> refused = wrapper->notifySyspropsChanged();
    ASSERT_FALSE(refused.isOk());
    EXPECT_EQ(refused.status().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(refused.status().exceptionMessage(),
              "Passthrough oneway function queue exceeds maximum size.");
    // Lets the blocked task and the queued ones finish.
    impl->release();
}

// Implementations that break the result-callback rule.
class NoCallback : public RecordingEngineer {
  public:
    NoCallback() : RecordingEngineer(nullptr) {}
    // Returns without calling the callback, which the stub treats as fatal.
    Return<void> readEngineerData(uint32_t, readEngineerData_cb) override {
        return ::android::hardware::Void();
    }
};

class TwoCallbacks : public RecordingEngineer {
  public:
    TwoCallbacks() : RecordingEngineer(nullptr) {}
    // Calls the callback twice, which is also fatal.
    Return<void> translateCommand(const hidl_string& c, translateCommand_cb cb) override {
        cb(c);
        cb(c);
        return ::android::hardware::Void();
    }
};

// Dispatches one call straight into a fresh stub. The argument is either the hidl_string "cmd",
// written as a buffer with its embedded data, or the uint32 1, so the string and scalar cases
// share one helper.
void Serve(const sp<IEngineer>& impl, uint32_t code, bool withString) {
    sp<BnHwEngineer> stub = new BnHwEngineer(impl);
    Parcel data, reply;
    data.writeInterfaceToken(IEngineer::descriptor);
    hidl_string s("cmd");
    if (withString) {
        size_t parent;
        data.writeBuffer(&s, sizeof(s), &parent);
        ::android::hardware::writeEmbeddedToParcel(s, &data, parent, 0);
    } else {
        data.writeUint32(1);
    }
    // The reply callback does nothing; the test only cares about the fatal log line the stub
    // writes.
    stub->onTransact(code, data, &reply, 0, [](Parcel&) {});
}

TEST(EngineerStubDeathTest, CallbackRuleTextsUnderThePackageTag) {
    // The threadsafe style runs each death statement in a freshly started copy of the test binary,
    // so the statement does not run inside a plain fork of this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fatal line has the form "F <package>::Engineer: <method>: ...".
    EXPECT_DEATH(Serve(new NoCallback(), kEngineerCode_readEngineerData, false),
                 "F vendor\\.velmora\\.zezodazoz\\.engineer@1\\.0::Engineer: readEngineerData: "
                 "_hidl_cb not called, but must be called once\\.");
    EXPECT_DEATH(Serve(new TwoCallbacks(), kEngineerCode_translateCommand, true),
                 "F vendor\\.velmora\\.zezodazoz\\.engineer@1\\.0::Engineer: translateCommand: "
                 "_hidl_cb called a second time, but must be called once\\.");
}

TEST(ReturnDeathTest, UncheckedFailureAbortsAndAssertOkDescribesIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A Return destroyed with a failed status that nobody looked at aborts.
    EXPECT_DEATH({ Return<void> r(Status::fromStatusT(::android::DEAD_OBJECT)); },
                 "Failed HIDL return status not checked");
    // `assertOk` aborts with a message that names the exception and its text.
    EXPECT_DEATH(Return<bool>(Status::fromExceptionCode(Status::EX_SECURITY, "why")).assertOk(),
                 "EX_SECURITY.*why");
    // Calling `isDeadObject` counts as checking the status, so this Return is destroyed without
    // aborting.
    Return<void> checked(Status::fromStatusT(::android::DEAD_OBJECT));
    EXPECT_TRUE(checked.isDeadObject());
}

}  // namespace
}  // namespace hidltest
