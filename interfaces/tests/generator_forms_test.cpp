// The checks that every generated package shares come from one generated code path each;
// they are proved here once per form, on the generator's test package, in one process: the
// stub's one-way refusal and token check (inherited codes included), the empty result
// callback at the proxy and the wrapper, the wrapper's -129 for interfaces it cannot wrap
// (arguments and results) and the stub's fatal texts of the result-callback rule.
#include <gtest/gtest.h>

#include <cutils/trace.h>
#include <hidl/HidlBinderSupport.h>
#include <hidl/Status.h>
#include <platform/trace_capture.h>
#include <vendor/velmora/test/hidlgen/1.0/BnHwChildThing.h>
#include <vendor/velmora/test/hidlgen/1.0/BnHwOutsideChild.h>
#include <vendor/velmora/test/hidlgen/1.0/BpHwOutsideChild.h>
#include <vendor/velmora/test/hidlgen/1.0/BsChildThing.h>
#include <vendor/velmora/test/hidlgen/1.0/BsOutsideChild.h>
#include <vendor/velmora/test/hidlgen/1.0/IHwOutsideChild.h>
#include <vendor/velmora/test/hidlroot/1.0/IRootThing.h>

#include "generator_services.h"

namespace hidltest {
namespace {

using ::android::BAD_TYPE;
using ::android::OK;
using ::android::UNKNOWN_ERROR;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Status;
using namespace ::vendor::velmora::test::hidlgen::V1_0;
using ::vendor::velmora::test::hidlroot::V1_0::IRootThing;
using Mode = IRootThing::Mode;

// A request for a method taking one 32-bit value, under the given token.
void Request(Parcel* data, const char* token) {
    // Writes the token and then two 32-bit values, mode ON and then Code::FAILED, so relay, which
    // takes a mode and a code, gets both its arguments, while flip and describe take only the
    // mode.
    data->writeInterfaceToken(token);
    data->writeUint32(static_cast<uint32_t>(Mode::ON));
    data->writeUint32(static_cast<uint32_t>(Code::FAILED));
}

// The stub wraps the local object directly. Each code is sent with FLAG_ONEWAY and must get
// UNKNOWN_ERROR, an empty reply and no result callback. At the end impl->calls must still be 0, so
// no method body ran for any of the three codes.
TEST(GeneratedStub, OneWayFlagOnAnyCodeOfTheChainIsRefusedWithNothingCalled) {
    sp<OutsideChild> impl = new OutsideChild();
    sp<BnHwOutsideChild> stub = new BnHwOutsideChild(impl);
    // 1 is the other package's flip, 2 and 3 are the package's own.
    for (uint32_t code :
         {kOutsideChildCode_flip, kOutsideChildCode_relay, kOutsideChildCode_describe}) {
        Parcel data, reply;
        Request(&data, IOutsideChild::descriptor);
        int replies = 0;
        // The callback counts into replies, so a stub that answered a refused call would be caught
        // even if it also returned the error code.
        EXPECT_EQ(
            stub->onTransact(code, data, &reply, IBinder::FLAG_ONEWAY, [&](Parcel&) { ++replies; }),
            UNKNOWN_ERROR)
            << code;
        EXPECT_EQ(reply.dataSize(), 0u);
        EXPECT_EQ(replies, 0);
    }
    EXPECT_EQ(impl->calls.load(), 0);
}

// Each case pairs a code with a token. flip belongs to IRootThing and is served only under that
// descriptor; relay belongs to IOutsideChild and is served only under its own. A wrong token gives
// BAD_TYPE and an empty reply.
TEST(GeneratedStub, AnInheritedCodeWantsItsDeclaringInterfacesToken) {
    sp<OutsideChild> impl = new OutsideChild();
    sp<BnHwOutsideChild> stub = new BnHwOutsideChild(impl);
    struct Case {
        uint32_t code;
        const char* token;
        ::android::status_t expected;
    };
    const Case cases[] = {
        {kOutsideChildCode_flip, IOutsideChild::descriptor, BAD_TYPE},
        {kOutsideChildCode_flip, IRootThing::descriptor, OK},
        {kOutsideChildCode_relay, IRootThing::descriptor, BAD_TYPE},
        {kOutsideChildCode_relay, IOutsideChild::descriptor, OK},
    };
    // served counts the accepted cases so far, and impl->calls must equal it after each case (0,
    // 1, 1, 2 over the four), so a refused token reaches no method.
    int served = 0;
    for (const Case& c : cases) {
        Parcel data, reply;
        Request(&data, c.token);
        EXPECT_EQ(stub->onTransact(c.code, data, &reply, 0, [](Parcel&) {}), c.expected)
            << c.code << " " << c.token;
        if (c.expected == BAD_TYPE) {
            EXPECT_EQ(reply.dataSize(), 0u);
        } else {
            ++served;
        }
        EXPECT_EQ(impl->calls.load(), served);
    }
}

// A binder that counts the transactions it is asked to run.
class CountingBinder : public ::android::hardware::BHwBinder {
  public:
    // Transactions received. The proxy test expects 0, which shows the null-callback check comes
    // before any transaction.
    int count = 0;

  protected:
    ::android::status_t onTransact(uint32_t, const Parcel&, Parcel*, uint32_t,
                                   TransactCallback) override {
        // Every transaction is counted and answered OK without reading the parcel.
        ++count;
        return OK;
    }
};

// The proxy over a counting binder and the wrapper over the local object each get describe with a
// null callback. Each must fail with EX_ILLEGAL_ARGUMENT and the fixed message, with no
// transaction, no method call and no trace line.
TEST(GeneratedCallbackCheck, AnEmptyResultCallbackIsRefusedByProxyAndWrapper) {
    sp<CountingBinder> binder = new CountingBinder();
    sp<OutsideChild> impl = new OutsideChild();
    const sp<IOutsideChild> forms[] = {new BpHwOutsideChild(binder), new BsOutsideChild(impl)};
    platform::trace::TraceCapture traces;
    // HAL tracing is switched on while the capture runs, so any section the early refusal opened
    // would be recorded.
    atrace_set_enabled_tags(ATRACE_TAG_HAL);
    for (const auto& form : forms) {
        Return<void> ret = form->describe(Mode::ON, nullptr);
        ASSERT_FALSE(ret.isOk());
        EXPECT_EQ(ret.status().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
        EXPECT_EQ(ret.status().exceptionMessage(), "Null synchronous callback passed.");
    }
    atrace_set_enabled_tags(0);
    EXPECT_EQ(binder->count, 0);
    EXPECT_EQ(impl->calls.load(), 0);
    EXPECT_TRUE(traces.Lines().empty());
}

// Every trace section that was opened was closed.
void ExpectBalanced(const std::vector<std::string>& lines) {
    // Counts lines starting with "B|" and "E|", the begin and end records of trace sections; rfind
    // at position 0 matches only at the start of a line.
    size_t begins = 0, ends = 0;
    for (const auto& l : lines) {
        if (l.rfind("B|", 0) == 0) ++begins;
        if (l.rfind("E|", 0) == 0) ++ends;
    }
    // At least one section is required, so a run that traced nothing cannot pass as balanced.
    EXPECT_GT(begins, 0u);
    EXPECT_EQ(begins, ends);
}

// The wrapper must refuse an argument it cannot wrap before calling the implementation: the
// callback does not run, mSetListenerCalls stays 0, and trace sections opened before the failure
// are still closed.
TEST(GeneratedPassthrough, AnArgumentItCannotWrapFailsWithNothingCalled) {
    sp<ChildThing> impl = new ChildThing();
    sp<IChildThing> wrapper = new BsChildThing(impl);
    platform::trace::TraceCapture traces;
    atrace_set_enabled_tags(ATRACE_TAG_HAL);
    bool called = false;
    Return<void> ret =
        wrapper->setListener(new UnwrappableListener(), [&](const Outcome&) { called = true; });
    atrace_set_enabled_tags(0);
    ASSERT_FALSE(ret.isOk());
    EXPECT_EQ(ret.status().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    // Compared with the literal as well, so the value itself is pinned and not only the constant's
    // name.
    EXPECT_EQ(ret.status().exceptionCode(), -129);
    EXPECT_EQ(ret.status().exceptionMessage(), "Cannot wrap passthrough interface.");
    EXPECT_FALSE(called);
    EXPECT_EQ(impl->mSetListenerCalls, 0);
    ExpectBalanced(traces.Lines());

    // Null passes unchanged.
    ASSERT_TRUE(wrapper->setListener(nullptr, [&](const Outcome&) { called = true; }).isOk());
    // A null listener needs no wrapping, so the callback runs and the implementation counts one
    // call.
    EXPECT_TRUE(called);
    EXPECT_EQ(impl->mSetListenerCalls, 1);
}

// Here the implementation succeeds, but its result is a listener the wrapper cannot wrap. The
// client callback still runs exactly once with SUCCESS and a null listener, and the returned
// status carries -129.
TEST(GeneratedPassthrough, AResultItCannotWrapReachesTheClientAsNullWithMinus129) {
    sp<ChildThing> impl = new ChildThing();
    impl->mListener = new UnwrappableListener();
    sp<IChildThing> wrapper = new BsChildThing(impl);
    platform::trace::TraceCapture traces;
    atrace_set_enabled_tags(ATRACE_TAG_HAL);
    int calls = 0;
    Return<void> ret = wrapper->getListener([&](const Outcome& o, const sp<IListener>& l) {
        ++calls;
        EXPECT_EQ(o.code, Code::SUCCESS);
        EXPECT_EQ(l, nullptr);
    });
    atrace_set_enabled_tags(0);
    ASSERT_FALSE(ret.isOk());
    EXPECT_EQ(ret.status().exceptionCode(), -129);
    EXPECT_EQ(ret.status().exceptionMessage(), "Cannot wrap passthrough interface.");
    EXPECT_EQ(calls, 1);
    ExpectBalanced(traces.Lines());
}

// Implementations that break the result-callback rule.
class NoCallback : public OutsideChild {
  public:
    // Returns without ever calling the callback.
    Return<void> describe(Mode, describe_cb) override { return Void(); }
};

class TwoCallbacks : public OutsideChild {
  public:
    Return<void> describe(Mode m, describe_cb cb) override {
        // The callback runs twice with the same values.
        cb(Outcome{}, m);
        cb(Outcome{}, m);
        return Void();
    }
};

// Runs one describe transaction (mode 0) on a stub in this process with a no-op reply callback, so
// only the stub's count of the implementation's callbacks decides the outcome.
void Serve(const sp<IOutsideChild>& impl) {
    sp<BnHwOutsideChild> stub = new BnHwOutsideChild(impl);
    Parcel data, reply;
    data.writeInterfaceToken(IOutsideChild::descriptor);
    data.writeUint32(0);
    stub->onTransact(kOutsideChildCode_describe, data, &reply, 0, [](Parcel&) {});
}

TEST(GeneratedStubDeathTest, ResultCallbackRuleTextsUnderThePackageTag) {
    // The threadsafe style re-executes the test binary for each death test instead of forking the
    // current process state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The expected texts are regular expressions with escaped dots: the fatal line names the
    // package, version and OutsideChild, then describe and the broken rule.
    EXPECT_DEATH(Serve(new NoCallback()),
                 "F vendor\\.velmora\\.test\\.hidlgen@1\\.0::OutsideChild: describe: "
                 "_hidl_cb not called, but must be called once\\.");
    EXPECT_DEATH(Serve(new TwoCallbacks()),
                 "F vendor\\.velmora\\.test\\.hidlgen@1\\.0::OutsideChild: describe: "
                 "_hidl_cb called a second time, but must be called once\\.");
}

}  // namespace
}  // namespace hidltest
