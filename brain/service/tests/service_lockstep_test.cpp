// A recorded run replayed through the Observer, a worker and the Brain in lock-step: the next
// sample goes out only once the previous one is processed, so the run is deterministic and
// gives the same requests every time.
#include <brain_testing/scenario_samples.h>

#include <algorithm>
#include <vector>

#include "service_scheduler_fixture.h"

namespace android {
namespace durazozavid {
namespace {

constexpr int kApp = 5100;
constexpr const char* kPackage = "com.example.racer";
constexpr size_t kFrames = 700;

constexpr const char* kScenario = R"(
refresh_hz 60
seed 11
package com.example.racer
scene menu duration_s=4 inst=8e6 l2=7e4 l3=6e3 var=0.06
scene race duration_s=8 inst=2.2e7 l2=2.2e5 l3=2.6e4 var=0.10 swing=0.2 swing_period_s=3
)";

class LockstepTest : public DeviceSchedulerTest {
  protected:
    // kFrames samples of the scenario on an unsteered handset, as the simulator makes them.
    std::vector<PERF_SAMPLE> RecordReplay() {
        std::vector<PERF_SAMPLE> samples;
        std::string error;
        EXPECT_TRUE(brain_testing::RecordScenarioSamples(BRAIN_SIM_PATH, kScenario, kFrames,
                                                         &samples, &error))
            << error;
        return samples;
    }

    struct Run {
        std::vector<control_daemon::Request> adjusts;
        size_t firstFrameWithAdjust = 0;  // 1-based; 0 when none
    };

    Run Play(const std::vector<PERF_SAMPLE>& replay) {
        Run run;
        FrameCounter frames;
        recording_.Clear();
        Resume(kApp, kPackage);
        for (size_t i = 0; i < replay.size(); ++i) {
            PERF_SAMPLE sample = replay[i];
            sample.pid = kApp;
            EXPECT_TRUE(device_.Send(sample));
            if (!frames.WaitFor(i + 1)) {
                ADD_FAILURE() << "frame " << i + 1 << " was not processed";
                break;
            }
            if (run.firstFrameWithAdjust == 0 && !recording_.Adjusts().empty()) {
                run.firstFrameWithAdjust = i + 1;
            }
        }
        Died(kApp, kPackage);
        // Only the requests of the frames; the pause writes no request.
        run.adjusts = recording_.Adjusts();
        return run;
    }
};

TEST_F(LockstepTest, AReplayGivesTheSameRequestsEveryTime) {
    const std::vector<PERF_SAMPLE> replay = RecordReplay();
    ASSERT_EQ(kFrames, replay.size());

    const Run first = Play(replay);
    const Run second = Play(replay);

    // Nothing before the predictor's 300 training frames (after the first sample, which only
    // sets the counters).
    EXPECT_GT(first.firstFrameWithAdjust, 301u);
    const size_t requests = std::count_if(first.adjusts.begin(), first.adjusts.end(),
                                          [](const auto& r) { return r.type == 4; });
    EXPECT_GT(requests, 100u);
    EXPECT_EQ(first.firstFrameWithAdjust, second.firstFrameWithAdjust);
    ASSERT_EQ(first.adjusts.size(), second.adjusts.size());
    EXPECT_TRUE(first.adjusts == second.adjusts);
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
