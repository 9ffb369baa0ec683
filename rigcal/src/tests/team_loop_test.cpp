// The engine's team loops: every index runs once whatever the team, nested teams included, and
// the threads that meet at a loop's end all leave it.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "thread_budget.h"

namespace {

TEST(TeamLoops, EveryIndexRunsOnceOnAnyTeam) {
    for (int team : {1, 2, 3, 8})
        for (int n : {0, 1, 5, 100}) {
            std::vector<std::atomic<int>> runs(n);
            rigcal::staticLoop(n, team, [&](int k) { runs[k]++; });
            for (int k = 0; k < n; ++k)
                ASSERT_EQ(runs[k].load(), 1) << "team " << team << ", " << n << " indices";
        }
}

TEST(TeamLoops, NestedTeamsEachRunTheirWholeLoop) {
    constexpr int kOuter = 3, kInner = 50;
    std::vector<std::atomic<int>> runs(kOuter * kInner);
    rigcal::staticLoop(kOuter, 2, [&](int i) {
        rigcal::staticLoop(kInner, 2, [&](int k) { runs[i * kInner + k]++; });
    });
    for (int k = 0; k < kOuter * kInner; ++k) ASSERT_EQ(runs[k].load(), 1) << k;
}

}  // namespace
