// Random scripts through the whole calibrator: whatever the frames, the budget stays valid and
// the stages change only along the stage table.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "Calibrator.h"
#include "calibrator_harness.h"

namespace calibtest {
namespace {

using android::durazozavid::Calibrator;

// Stage names as GetCurrentStageName reports them.
const char* const kLearning = "LearningStage";
const char* const kHyper = "HyperSpeedUpStage";
const char* const kMain = "MainStage";
const char* const kSemi = "SemiLearningStage";
const char* const kAdjust = "AdjustEfpsStage";

// One switch of the stage table at settings version `version`.
bool isTableEdge(const std::string& from, const std::string& to, int version) {
    // Out of learning, the next stage depends on the settings version: MainStage before version 2,
    // HyperSpeedUpStage from version 2 on.
    if (from == kLearning) return to == (version < 2 ? kMain : kHyper);
    if (from == kHyper) return to == kMain;
    if (from == kMain) return to == kSemi || to == kAdjust;
    if (from == kSemi) return to == kMain || to == kAdjust;
    if (from == kAdjust) return to == kMain;
    return false;
}

// What one call may show: no change, one switch, or, in the first update only, the switch out
// of the learning stage followed by the next stage's own switch.
bool isValidChange(const std::string& from, const std::string& to, int version) {
    // Two switches in one call are accepted only out of learning: at version 1, learning to main
    // to semi-learning passes, while main to semi-learning to adjust fails.
    if (from == to || isTableEdge(from, to, version)) return true;
    if (from != kLearning) return false;
    for (const char* middle : {kHyper, kMain}) {
        if (isTableEdge(from, middle, version) && isTableEdge(middle, to, version)) return true;
    }
    return false;
}

struct Script {
    // The generator is seeded by the test parameter, so a failing seed replays the same frames.
    std::mt19937 random;
    explicit Script(unsigned seed) : random(seed) {}
    double uniform(double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    }
    bool chance(double p) { return uniform(0, 1) < p; }
    // Rates run from 1 to 1000 fps, so periods range from 1 ms to 1 s.
    uint32_t rate() { return std::uniform_int_distribution<uint32_t>(1, 1000)(random); }
};

class CalibratorInvariant : public ::testing::TestWithParam<unsigned> {};

TEST_P(CalibratorInvariant, BudgetAndStagePathStayValid) {
    CalibratorEnvironment env;
    ASSERT_TRUE(env.root().WriteFile("/dev/cpuset/top-app/cpus", "0-7"));
    Script script(GetParam());
    // Seeds 1 to 24 give versions 2, 3, 1 and so on, each version eight times.
    const int version = 1 + static_cast<int>(GetParam() % 3);
    ApplySetting("version", std::to_string(version));
    // Half the scripts, by chance, set the swift-lift threshold to 4 and the rest set it to 9999.
    env.SetProperty("debug.vendor.ais.calibrator.efps_detector.swift_lift_threshold",
                    script.chance(0.5) ? "4" : "9999");

    ScriptedSelector selector;
    PerfSampleBuilder samples;
    Calibrator calibrator(selector);
    CalibratorDriver driver(calibrator, samples);

    uint32_t ofps = script.rate();
    FrameLayout layout;
    auto nextLayout = [&]() {
        // About 3% of frames bring a new rate, which then stays until the next change.
        if (script.chance(0.03)) ofps = script.rate();
        layout.ofps = ofps;
        const double period_ms = 1000.0 / ofps;
        layout.frameLength_ms =
            period_ms * (script.chance(0.05) ? script.uniform(1.5, 4.0) : script.uniform(0.9, 1.1));
        layout.threadCount = script.chance(0.1) ? 3 : 1;
        layout.instructions = static_cast<uint64_t>(script.uniform(2e5, 3e6));
        layout.controlRuntime_ns = static_cast<uint64_t>(script.uniform(1e5, 8e6));
        layout.bigCoreUtil = static_cast<uint64_t>(script.uniform(0, 600));
        // 5% of frames get a NaN run time from the scripted model.
        selector.runtime_us =
            script.chance(0.05) ? NAN : static_cast<float>(script.uniform(300, 60000));
        return layout;
    };

    // There are between 5 and 44 warm-up frames, after which the calibrator must still be
    // learning.
    driver.WarmUp(nextLayout(), 5 + static_cast<int>(script.uniform(0, 40)));
    std::string stage = calibrator.GetCurrentStageName();
    ASSERT_EQ(stage, kLearning);
    float userAllowTime = NAN;
    std::set<std::string> visited;
    for (int frame = 0; frame < 600; ++frame) {
        if (script.chance(0.01)) {
            calibrator.OnPause();
            // A pause moves straight to the adjust stage, so the tracked stage follows it.
            ASSERT_EQ(calibrator.GetCurrentStageName(), kAdjust);
            stage = kAdjust;
        }
        if (script.chance(0.01)) {  // the user fixes a budget, or takes it back
            if (std::isnan(userAllowTime)) {
                const std::string text = std::to_string(script.uniform(1, 90));
                ApplySetting("at", text);
                // The expected budget is parsed from the same text that was applied, so the
                // comparison below can be exact.
                userAllowTime = std::stof(text);
            } else {
                ApplySetting("at", "reset");
                userAllowTime = NAN;
            }
        }
        const FrameRecord record = driver.Frame(nextLayout(), script.chance(0.1) ? 0 : 1800000);
        // Update and PostUpdate may each change the stage, so each step is checked on its own.
        ASSERT_TRUE(isValidChange(stage, record.stage, version)) << stage << " -> " << record.stage;
        ASSERT_TRUE(isValidChange(record.stage, record.stageAfterPost, version))
            << record.stage << " -> " << record.stageAfterPost;
        stage = record.stageAfterPost;
        visited.insert(record.stage);

        const float budget = record.allowTime;
        // A user budget overrides everything; otherwise a NaN budget is allowed only in
        // AdjustEfpsStage.
        if (!std::isnan(userAllowTime)) {
            ASSERT_EQ(budget, userAllowTime);
        } else if (std::isnan(budget)) {
            ASSERT_EQ(record.stage, kAdjust) << "frame " << frame;
        } else {
            ASSERT_GE(record.efps, 1);
            float upper = (1.0f / static_cast<float>(record.efps)) * 1000.0f;
            // The ceiling is the EFPS period capped at 50 ms: EFPS 60 gives 16.67 ms, and EFPS 10
            // gives 100 ms, capped to 50.
            if (upper > 50.0f) upper = 50.0f;
            ASSERT_GE(budget, 1.0f) << "frame " << frame << " in " << record.stage;
            ASSERT_LE(budget, upper) << "frame " << frame << " in " << record.stage;
        }
    }
    // At least two stages must be seen, so no script may stay in one stage throughout.
    EXPECT_GE(visited.size(), 2u);
}

// Range excludes its end, so the seeds are 1 to 24.
INSTANTIATE_TEST_SUITE_P(Scripts, CalibratorInvariant, ::testing::Range(1u, 25u));

}  // namespace
}  // namespace calibtest
