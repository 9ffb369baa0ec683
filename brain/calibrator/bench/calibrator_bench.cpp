// Cost of the calibrator's per-frame calls (Update + GetAllowTime + SetInfoTo + PostUpdate) on
// steady frames in the main stage: median and 99th percentile per frame, and the read and write
// system calls per frame (from /proc/self/io), which must stay at 0 on a steady frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <platform/temp_root.h>

#include "../tests/calibrator_harness.h"
#include "Calibrator.h"
#include "Utils.h"

namespace {

using namespace calibtest;
using android::durazozavid::Calibrator;

// Read and write system calls of this process so far.
long ioSyscalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = 0;
    long total = 0;
    while (io >> key >> value) {
        if (key == "syscr:" || key == "syscw:") total += value;
    }
    return total;
}

void BM_CalibratorFrame(benchmark::State& state) {
    platform::TempRoot root;
    root.WriteFile("/dev/cpuset/top-app/cpus", "0-7");
    root.WriteFile("/sys/devices/system/cpu/cpu4/core_ctl/min_cpus", "2");
    android::durazozavid::Utils::loglevel_.store(2);
    ScriptedSelector selector;
    PerfSampleBuilder samples;
    Calibrator calibrator(selector);
    CalibratorDriver driver(calibrator, samples);
    FrameLayout layout;
    layout.frameLength_ms = 16.9;
    layout.threadCount = 3;
    driver.WarmUp(layout, 50);
    driver.Frames(layout, 200);  // into the main stage
    selector.cpuModes.clear();
    selector.lockPeriods.clear();

    std::vector<PERF_SAMPLE> inputs(4096);
    for (PERF_SAMPLE& sample : inputs) sample = samples.Next(layout);
    std::vector<double> costs_ns;
    costs_ns.reserve(static_cast<size_t>(state.max_iterations));
    size_t next = 0;
    long frames = 0;
    const long syscallsBefore = ioSyscalls();
    for (auto _ : state) {
        if (next == inputs.size()) {  // keep time stamps increasing
            state.PauseTiming();
            for (PERF_SAMPLE& sample : inputs) sample = samples.Next(layout);
            selector.cpuModes.clear();
            selector.lockPeriods.clear();
            next = 0;
            state.ResumeTiming();
        }
        const PERF_SAMPLE& sample = inputs[next++];
        const auto start = std::chrono::steady_clock::now();
        calibrator.Update(&sample);
        PREDICTION_DATA prediction{};
        prediction.allow_time = calibrator.GetAllowTime();
        prediction.sel_cpu_freq = 1800000;
        calibrator.SetInfoTo(prediction);
        calibrator.PostUpdate(prediction);
        const auto end = std::chrono::steady_clock::now();
        costs_ns.push_back(std::chrono::duration<double, std::nano>(end - start).count());
        ++frames;
    }
    const long syscalls = ioSyscalls() - syscallsBefore;
    std::sort(costs_ns.begin(), costs_ns.end());
    state.counters["median_us"] = costs_ns[costs_ns.size() / 2] / 1000.0;
    state.counters["p99_us"] = costs_ns[costs_ns.size() * 99 / 100] / 1000.0;
    state.counters["goal_us"] = 20.0;
    // The reading of /proc/self/io itself makes a few calls; a steady frame makes none.
    state.counters["io_syscalls_per_1000_frames"] =
        frames > 0 ? 1000.0 * static_cast<double>(syscalls) / static_cast<double>(frames) : 0;
    state.counters["stage_is_main"] = calibrator.GetCurrentStageName() == "MainStage" ? 1 : 0;
}
BENCHMARK(BM_CalibratorFrame)->Iterations(200000);

}  // namespace

BENCHMARK_MAIN();
