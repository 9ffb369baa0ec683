#include "platform/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using std::chrono::milliseconds;

TEST(WaitUntil, ReturnsOnceTheConditionHoldsAndFalseWhenItNeverDoes) {
    int calls = 0;
    EXPECT_TRUE(platform::WaitUntil([&] { return ++calls == 3; }, milliseconds(10000)));
    EXPECT_EQ(calls, 3);

    // A limit already reached still asks once.
    calls = 0;
    EXPECT_FALSE(platform::WaitUntil([&] { return ++calls > 1; }, milliseconds(0)));
    EXPECT_EQ(calls, 1);
}

// A condition that takes longer than the whole limit to answer (reading a busy process's log)
// gets one more call after the limit: what came true meanwhile is not reported as a time-out.
TEST(WaitUntil, AsksOnceMoreAfterACallThatOverranTheLimit) {
    int calls = 0;
    const auto slow_then_true = [&] {
        if (++calls > 1) return true;
        std::this_thread::sleep_for(milliseconds(300));
        return false;
    };
    EXPECT_TRUE(platform::WaitUntil(slow_then_true, milliseconds(200), milliseconds(20)));
    EXPECT_EQ(calls, 2);
}

}  // namespace
