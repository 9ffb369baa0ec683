// The runtime's crediting of references that a peer says it passed on (ACQUIRE_FOR): only a
// peer that holds the object may pass references on, only to a process that exists, and a
// process is credited under a few tokens at most. Each refused message must leave nothing
// held: once the real holders have given their references back, the object is gone.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <string>

#include <hidl/testing/ChildProcess.h>
#include <hwbinder/Binder.h>
#include <platform/temp_root.h>

#include "Runtime.h"

namespace {

using ::android::sp;
using ::android::hardware::BHwBinder;
using ::android::hardware::details::PeerId;
using ::android::hardware::details::Runtime;
using ::android::hardware::testing::ChildProcess;

// Above the largest pid the kernel hands out (2^22): no such process exists.
constexpr int32_t kNoSuchPid = 0x3ffff000;

class ForwardedCredit : public ::testing::Test {
  protected:
    // Exports a fresh object with one reference credited to holder_.
    void SetUp() override {
        ASSERT_GT(other_.pid(), 0);
        object_ = new BHwBinder();
        id_ = runtime_.exportObject(object_, &holder_);
        ASSERT_NE(runtime_.findObject(id_), nullptr);
    }

    bool forward(const PeerId& sender, const PeerId& receiver, int64_t count = 1) {
        return runtime_.creditForwarded(id_, sender, receiver, count);
    }
    bool exported() { return runtime_.findObject(id_) != nullptr; }

    platform::TempRoot root_;
    Runtime& runtime_ = Runtime::get();
    // A second process that lives as long as the test.
    ChildProcess other_{[] {
        pause();
        return 0;
    }};
    const PeerId holder_{getpid(), 0x1001};
    sp<BHwBinder> object_;
    uint64_t id_ = 0;
};

TEST_F(ForwardedCredit, OnlyAPeerHoldingTheObjectPassesReferencesOn) {
    const PeerId stranger{getpid(), 0x2002};
    const PeerId debtor{getpid(), 0x3003};
    // A release that arrived before the ACQUIRE_FOR announcing it: the count is below zero.
    runtime_.credit(id_, debtor, -1);

    struct Case {
        const char* what;
        PeerId sender;
        int64_t count;
        bool taken;
    };
    const Case cases[] = {
        {"a peer that was handed nothing", stranger, 1, false},
        {"a peer whose count is below zero", debtor, 1, false},
        {"the holder passing on no reference", holder_, 0, false},
        {"the holder passing on a negative count", holder_, -1, false},
        {"the holder", holder_, 2, true},
    };
    uint64_t token = 0x100;
    PeerId creditedReceiver;
    for (const Case& c : cases) {
        const PeerId receiver{other_.pid(), token++};
        EXPECT_EQ(forward(c.sender, receiver, c.count), c.taken) << c.what;
        if (c.taken) creditedReceiver = receiver;
    }

    // The debt is settled and the holder lets go: only the credited receiver holds the object,
    // and when it gives its two references back nobody does.
    runtime_.credit(id_, debtor, 1);
    runtime_.credit(id_, holder_, -1);
    EXPECT_TRUE(exported());
    runtime_.credit(id_, creditedReceiver, -2);
    EXPECT_FALSE(exported());
}

TEST_F(ForwardedCredit, AProcessIsCreditedUnderAFewTokensAtMost) {
    const int32_t pid = other_.pid();
    std::vector<PeerId> credited;
    for (size_t i = 0; i < Runtime::kMaxTokensPerPid; ++i) {
        credited.push_back(PeerId{pid, 0x200 + i});
        EXPECT_TRUE(forward(holder_, credited.back())) << "token " << i;
    }
    EXPECT_FALSE(forward(holder_, PeerId{pid, 0x300})) << "one token more";
    // A token already credited is no new one; another process has tokens of its own.
    EXPECT_TRUE(forward(holder_, credited.front()));
    const PeerId elsewhere{getpid(), 0x400};
    EXPECT_TRUE(forward(holder_, elsewhere));

    runtime_.credit(id_, credited.front(), -1);
    for (const PeerId& peer : credited) runtime_.credit(id_, peer, -1);
    runtime_.credit(id_, elsewhere, -1);
    runtime_.credit(id_, holder_, -1);
    EXPECT_FALSE(exported());
}

TEST_F(ForwardedCredit, NoProcessThatDoesNotExistIsCredited) {
    EXPECT_FALSE(forward(holder_, PeerId{kNoSuchPid, 0x500}));
    runtime_.credit(id_, holder_, -1);
    EXPECT_FALSE(exported());
}

}  // namespace
