// Test harness of the calibrator: a builder of performance samples with cumulative counters, a
// scripted selector that records the calibrator's calls, and a driver that calls the calibrator
// in the brain's order and records what each frame produced.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <platform/fake_clock.h>
#include <platform/temp_root.h>

#include "Calibrator.h"
#include "CalibratorUserSettingsCenter.h"
#include "FrameInfoCenter.h"
#include "PerfRecords.h"
#include "SelectorOps.h"
#include "Utils.h"

namespace calibtest {

using android::durazozavid::CONFIG_PARAM;
using android::durazozavid::CpuDdrInfo;
using android::durazozavid::PERF_SAMPLE;
using android::durazozavid::PREDICTION_DATA;
using android::durazozavid::SelectorInput;

// What one frame looks like; per-frame counts are added to the cumulative counters.
struct FrameLayout {
    double frameLength_ms = 17.0;
    uint32_t ofps = 60;
    uint32_t threadCount = 1;
    uint64_t renderRuntime_ns = 8000000;
    uint64_t controlRuntime_ns = 4000000;  // thread 1, when threadCount >= 2
    uint64_t instructions = 1000000;
    uint64_t cachemissL2 = 10000;
    uint64_t cachemissL3 = 1000;
    uint64_t bigCoreUtil = 300;  // util[4..7]
    uint32_t skinTemp = 30;
    uint32_t cpuFreq = 1800000;
    uint64_t ddrFreq = 1017;
};

class PerfSampleBuilder {
  public:
    // The next sample: its time stamp lies frameLength_ms after the previous one.
    PERF_SAMPLE Next(const FrameLayout& layout);

  private:
    uint64_t timestamp_us_ = 1000000;
    uint64_t instruction_ = 5000000000ULL;  // cumulative counters start large
    uint64_t cachemissL2_ = 70000000;
    uint64_t cachemissL3_ = 9000000;
};

// A selector stand-in: scripted model runtimes, recorded calls.
class ScriptedSelector : public android::durazozavid::ISelectorOps {
  public:
    // Runtime in microseconds that the model returns (NaN: no weight-table entry).
    float runtime_us = 12000.0f;
    std::vector<std::string> ddrModes;
    std::vector<int> cpuModes;
    std::vector<unsigned int> lockPeriods;
    mutable int runtimeCalls = 0;

    unsigned int ScaleBackCpuFreq(unsigned int cpuFreq) const override { return cpuFreq; }
    float CalculateRuntime_us(const CpuDdrInfo&, const SelectorInput&) const override {
        ++runtimeCalls;
        return runtime_us;
    }
    void SetDdrMode(const std::string& value) override { ddrModes.push_back(value); }
    void ChangeCpuMode(int mode) override { cpuModes.push_back(mode); }
    void SetLockPeriod(unsigned int period) override { lockPeriods.push_back(period); }
};

struct FrameRecord {
    std::string stage;           // current stage when the budget was asked
    std::string stageAfterPost;  // current stage after PostUpdate
    float allowTime = 0.0f;
    int64_t calibratorInfo = 0;
    int64_t efpsDetectorInfo = 0;
    int64_t shortTermInfo = 0;
    int64_t longTermInfo = 0;
    int64_t efps = 0;
    int64_t multiThread = 0;
};

// Calls the calibrator in the brain's order.
class CalibratorDriver {
  public:
    CalibratorDriver(android::durazozavid::Calibrator& calibrator, PerfSampleBuilder& samples)
        : calibrator_(calibrator), samples_(samples) {}

    // Warm-up: PreUpdate only.
    void WarmUp(const FrameLayout& layout, int frames);
    // Update, GetAllowTime, the scripted selection (0: not selected), SetInfoTo, PostUpdate.
    FrameRecord Frame(const FrameLayout& layout, uint32_t selectedCpuFreq = 1800000);
    // Frames of one layout, all selected; returns their records.
    std::vector<FrameRecord> Frames(const FrameLayout& layout, int frames,
                                    uint32_t selectedCpuFreq = 1800000);

  private:
    android::durazozavid::Calibrator& calibrator_;
    PerfSampleBuilder& samples_;
};

// Applies one "set_calibrator" setting through the settings centre.
void ApplySetting(const std::string& key, const std::string& value);

// A private root with a stepped clock, the default settings version and a reset frame centre;
// the log level is silenced below errors unless a test asks otherwise.
class CalibratorEnvironment {
  public:
    CalibratorEnvironment();
    ~CalibratorEnvironment();
    platform::TempRoot& root() { return root_; }
    void SetProperty(const std::string& key, const std::string& value);

  private:
    platform::TempRoot root_;
    int32_t savedLogLevel_;
};

}  // namespace calibtest
