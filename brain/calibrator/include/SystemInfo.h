// The calibrator's per-app view of each performance sample: frame length, thread run times, the
// render thread's work of the frame, the observed frame rate (OFPS, capped while compressed for
// heat) and the effective frame rate (EFPS). It also serves three user settings: a fixed EFPS,
// an OFPS upper bound and the skin-temperature threshold of compression.
//
// Update and PostUpdate, Reset and the getters run on the app's worker thread; the setting
// handlers run on the settings thread and write the three settings under the object's mutex,
// which GetEFPS, GetCurrentOFPS and IsCompressingFPS also take.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "LoadingDetector.h"
#include "PerfRecords.h"
#include "SelectorTypes.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

// The frame's operating point: cluster 1, element 1 of clus_req_freq and the low 32 bits of
// ddr_freq.
std::shared_ptr<CpuDdrInfo> ExtractCpuDdrInfo(const PERF_SAMPLE* sample);

class SystemInfo {
  public:
    // Registers "efps", "ofps_max", "temperature_threshold_to_compress_fps" and "tttcf".
    SystemInfo();
    // Withdraws this object's setting actions first.
    ~SystemInfo();
    SystemInfo(const SystemInfo&) = delete;
    SystemInfo& operator=(const SystemInfo&) = delete;

    void Update(const PERF_SAMPLE* sample);
    void PostUpdate(const PREDICTION_DATA& prediction);
    // On pause: forgets the previous time stamp and instruction count (not the L2/L3 counts),
    // sets EFPS, frame length and run times to -1 and zeroes the selector input.
    void Reset();

    float GetFrameLength_s() const { return frameLength_s_; }
    uint32_t GetNumberOfThreads() const { return numberOfThreads_; }
    // A copy of the latest sample, or null before the first one.
    const PERF_SAMPLE* GetSystemRawInfo() const { return hasSample_ ? &latestSample_ : nullptr; }
    const SelectorInput& GetSelectorInput() const { return selectorInput_; }
    float GetRenderThreadInstruction() const { return static_cast<float>(selectorInput_.inst); }
    float GetRenderThreadRuntime_s() const { return renderThreadRuntime_s_; }
    float GetControlThreadRuntime_s() const { return controlThreadRuntime_s_; }
    float GetMaxRuntime_s() const;
    bool IsPreviousFrameNoSelect() const { return isPreviousFrameNoSelect_; }

    // The user-fixed EFPS truncated (NaN/inf give 0, huge values saturate) when set, else the
    // EFPS.
    int32_t GetEFPS() const;
    int32_t GetCurrentOFPS() const;
    bool IsCompressingFPS() const;

    // Setting actions: a reset word unsets; otherwise a number of at least 10, else
    // std::invalid_argument and nothing changes.
    void SetFixedEFPS(const std::string& value);
    void SetOfpsUpperBound(const std::string& value);
    void SetTemperatureToCompressFPS(const std::string& value);

  private:
    void initDictionaryOfUserSettingActions();
    void updateEFPS(const PERF_SAMPLE* sample);
    // Under mutex_: whether the skin temperature allows compression (logs like the original).
    bool isTemperatureReachedLocked() const;
    static uint64_t counterDifference(uint64_t counter, std::optional<uint64_t>& previous,
                                      uint64_t keep);

    std::optional<uint64_t> previousTimestamp_us_;
    std::optional<uint64_t> previousInstruction_;
    std::optional<uint64_t> previousCachemissL2_;
    std::optional<uint64_t> previousCachemissL3_;
    PERF_SAMPLE latestSample_{};
    bool hasSample_ = false;
    uint32_t numberOfThreads_ = 0;
    float frameLength_s_ = -1.0f;
    LoadingDetector loadingDetectorByMax_;
    LoadingDetector loadingDetectorBySum_;
    float fixedEFPS_;
    float ofpsUpperBound_;
    int32_t ofps_ = -1;
    int32_t efps_ = -1;
    float temperatureThreshold_;
    float skinTemperature_;
    float controlThreadRuntime_s_ = -1.0f;
    float renderThreadRuntime_s_ = -1.0f;
    SelectorInput selectorInput_;
    bool isPreviousFrameNoSelect_ = false;
    mutable std::mutex mutex_;
};

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
