// The engine's team loops: every index runs once whatever the team, nested teams included, and
// the threads that meet at a loop's end all leave it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "thread_budget.h"

namespace {

// Far more than any of these loops takes, even under the sanitizers on a busy machine.
constexpr std::chrono::seconds kDeadline(30);

// How often each index of a loop ran; shared with the thread that runs the loop, which a
// meeting that never wakes its team leaves asleep for good.
using Runs = std::vector<std::atomic<int>>;

// Runs `loop` on a thread of its own and waits for it at most kDeadline. True when it returned;
// otherwise the thread is left behind, holding what `loop` owns, and the test fails with a
// message instead of hanging until ctest's time-out.
bool returnsInTime(std::function<void()> loop) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread runner([loop = std::move(loop), done] {
        loop();
        done->set_value();
    });
    if (finished.wait_for(kDeadline) != std::future_status::ready) {
        runner.detach();
        return false;
    }
    runner.join();
    return true;
}

TEST(TeamLoops, EveryIndexRunsOnceOnAnyTeam) {
    for (int team : {1, 2, 3, 8})
        for (int n : {0, 1, 5, 100}) {
            auto runs = std::make_shared<Runs>(n);
            ASSERT_TRUE(returnsInTime([runs, n, team] {
                rigcal::staticLoop(n, team, [&](int k) { (*runs)[k]++; });
            })) << "a loop of "
                << n << " indices on a team of " << team << " has not returned after "
                << kDeadline.count() << " s: its meeting never woke a thread";
            for (int k = 0; k < n; ++k)
                ASSERT_EQ((*runs)[k].load(), 1) << "team " << team << ", " << n << " indices";
        }
}

TEST(TeamLoops, NestedTeamsEachRunTheirWholeLoop) {
    constexpr int kOuter = 3, kInner = 50;
    auto runs = std::make_shared<Runs>(kOuter * kInner);
    ASSERT_TRUE(returnsInTime([runs] {
        rigcal::staticLoop(kOuter, 2, [&](int i) {
            rigcal::staticLoop(kInner, 2, [&](int k) { (*runs)[i * kInner + k]++; });
        });
    })) << "nested loops have not returned after "
        << kDeadline.count() << " s: a meeting never woke a thread";
    for (int k = 0; k < kOuter * kInner; ++k) ASSERT_EQ((*runs)[k].load(), 1) << k;
}

}  // namespace
