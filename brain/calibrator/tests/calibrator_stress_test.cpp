// Threads as the service runs them: a worker feeding samples to the current calibrator, a
// binder thread applying settings through the settings centre, and a binder thread that builds
// a new calibrator (resetting the shared frame centre), pauses and drops the old one. Bounded by
// iteration counts; run under ThreadSanitizer by test.d.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Calibrator.h"
#include "calibrator_harness.h"

namespace calibtest {
namespace {

using android::durazozavid::Calibrator;
using android::durazozavid::Utils;

// A selector stand-in whose calls only count (the calibrator calls it on the worker thread).
class CountingSelector : public android::durazozavid::ISelectorOps {
  public:
    unsigned int ScaleBackCpuFreq(unsigned int cpuFreq) const override { return cpuFreq; }
    float CalculateRuntime_us(const CpuDdrInfo&, const SelectorInput&) const override {
        return 9000.0f;
    }
    void SetDdrMode(const std::string&) override { calls.fetch_add(1); }
    void ChangeCpuMode(int) override { calls.fetch_add(1); }
    void SetLockPeriod(unsigned int) override { calls.fetch_add(1); }
    std::atomic<long> calls{0};
};

// A brain's share: the selector lives as long as the calibrator that refers to it.
struct AppBrain {
    CountingSelector selector;
    Calibrator calibrator{selector};
};

constexpr int kRounds = 60;
constexpr long kFramesPerRound = 100;
constexpr float kLeastAllowTime_ms = 1.0f;
constexpr float kMostAllowTime_ms = 50.0f;

TEST(CalibratorStress, FeederSettingsAndLifecycles) {
    CalibratorEnvironment env;
    platform::clock::UseRealClock();
    ASSERT_TRUE(env.root().WriteFile("/dev/cpuset/top-app/cpus", "0-7"));
    ASSERT_TRUE(env.root().WriteFile("/sys/devices/system/cpu/cpu4/core_ctl/min_cpus", "2"));
    Utils::loglevel_.store(-1);  // refused and unknown settings would flood the log

    std::mutex currentMutex;  // the scheduler's hand-over of the current brain
    std::shared_ptr<AppBrain> current = std::make_shared<AppBrain>();
    std::atomic<bool> done{false};
    std::atomic<long> frames{0};
    // Allow times the calibrator may not give: it gives NaN (no stage has an answer yet) or a value
    // from the least to the most allowed, where the user's 12 lies too. Kept by the feeder.
    long strayAllowTimes = 0;
    float firstStray = 0.0f;

    std::thread feeder([&] {
        PerfSampleBuilder samples;
        FrameLayout layout;
        int frame = 0;
        while (!done.load()) {
            std::shared_ptr<AppBrain> brain;
            {
                std::lock_guard<std::mutex> lock(currentMutex);
                brain = current;
            }
            layout.frameLength_ms = (frame % 7 == 0) ? 25.0 : 16.5;
            layout.ofps = (frame / 50) % 2 ? 60 : 90;
            layout.threadCount = 1 + frame % 3;
            const PERF_SAMPLE sample = samples.Next(layout);
            if (frame % 40 < 5) {
                brain->calibrator.PreUpdate(&sample);
            } else {
                brain->calibrator.Update(&sample);
                PREDICTION_DATA prediction{};
                prediction.allow_time = brain->calibrator.GetAllowTime();
                if (!std::isnan(prediction.allow_time) &&
                    !(prediction.allow_time >= kLeastAllowTime_ms &&
                      prediction.allow_time <= kMostAllowTime_ms) &&
                    strayAllowTimes++ == 0) {
                    firstStray = prediction.allow_time;
                }
                prediction.sel_cpu_freq = frame % 11 == 0 ? 0 : 1800000;
                brain->calibrator.SetInfoTo(prediction);
                brain->calibrator.PostUpdate(prediction);
            }
            ++frame;
            frames.fetch_add(1);
        }
    });

    std::thread settings([&] {
        const std::vector<std::pair<const char*, const char*>> table = {
            {"allow_time", "12"},
            {"at", "reset"},
            {"dmwcf", "1"},
            {"dmwcf", "nan"},
            {"efps", "60"},
            {"efps", "reset"},
            {"ofps_max", "60"},
            {"ofps_max", "NAN"},
            {"tttcf", "20"},
            {"tttcf", "reset"},
            {"is_multi_thread", "1"},
            {"is_multi_thread", "reset"},
            {"bw", "2"},
            {"bw", "reset"},
            {"cpu_mode", "3"},
            {"selector_mode", "reset"},
            {"cbca", "1"},
            {"cbca", "0"},
            {"cbcwcf", "1"},
            {"cbcwcf", "reset"},
            {"version", "2"},
            {"version", "reset"},
            {"efps", "bad"},
            {"no_such_key", "1"},
        };
        size_t i = 0;
        while (!done.load()) {
            ApplySetting(table[i].first, table[i].second);
            i = (i + 1) % table.size();
        }
    });

    std::thread lifecycle([&] {
        for (int round = 0; round < kRounds; ++round) {
            auto next = std::make_shared<AppBrain>();
            std::shared_ptr<AppBrain> previous;
            {
                std::lock_guard<std::mutex> lock(currentMutex);
                previous = current;
                current = next;
            }
            previous->calibrator.OnPause();  // the old app went to the background
            previous.reset();  // destroyed here or by the feeder, whichever lets go last
            while (frames.load() < (round + 1) * kFramesPerRound) std::this_thread::yield();
        }
        done.store(true);
    });

    lifecycle.join();
    feeder.join();
    settings.join();
    ApplySetting("version", "reset");
    EXPECT_EQ(0, strayAllowTimes) << "first: " << firstStray;
}

}  // namespace
}  // namespace calibtest
