/*
 * Turns each PERF_SAMPLE into per-frame measurements: frame length from timestamp differences, the
 * render thread's runtime and the busiest other thread's runtime, deltas of cumulative counters
 * for the selector input, OFPS, skin temperature and EFPS. Two loading detectors, one taking the
 * maximum and one the sum of CPU utilisation, see every sample. EFPS follows OFPS upward at once,
 * and downward only when either detector reports very light loading. User settings for a fixed
 * EFPS, an OFPS upper bound and a temperature threshold are stored under mutex_ and applied in the
 * getters. Per frame, Update comes before PostUpdate.
 */
#include "SystemInfo.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "CalibratorMath.h"
#include "CalibratorUserSettingsCenter.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

using CalibratorSettings::IsResetCommand;
using CalibratorSettings::UserSettingsCenter;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// OFPS within this distance of the upper bound is compressed to it.
constexpr float kCompressionWindowFps = 15.0f;
constexpr float kSmallestSettingValue = 10.0f;

// The texts of one "at least 10" setting of this object.
struct AtLeastTenSetting {
    const char* operation;  // "SetFixedEFPS"
    const char* valueName;  // "targetEFPS"
    const char* resetLog;
    const char* setLog;
};

constexpr AtLeastTenSetting kFixedEfpsSetting{"SetFixedEFPS", "targetEFPS",
                                              "[Calibrator][SystemInfo]\t Reset EFPS to NAN",
                                              "[Calibrator]\t Set EFPS fixed to %f"};
constexpr AtLeastTenSetting kOfpsUpperBoundSetting{
    "SetOfpsUpperBound", "targetOFPS", "[Calibrator][SystemInfo]\t Reset OFPS UpperBound to NAN",
    "[Calibrator]\t Set OFPS UpperBound fixed to %f"};
constexpr AtLeastTenSetting kTemperatureSetting{"SetTemperatureToCompressFPS",
                                                "targetTemperatureThreshold",
                                                "[SystemInfo]\t Reset TemperatureThreshold to NAN",
                                                "[SystemInfo]\t Set TemperatureThreshold to %f"};

// Applies `value` to `field` (the caller holds the object's mutex).
void applyAtLeastTen(const AtLeastTenSetting& setting, const std::string& value, float& field) {
    // NaN disables the setting in every getter that reads it.
    if (IsResetCommand(value)) {
        field = kNaN;
        AIS_LOGI("%s", setting.resetLog);
        return;
    }
    float number = 0.0f;
    ConvertStringToValue(value, number);
    // The negated test rejects NaN as well as values below 10; the field is left unchanged when it
    // throws.
    if (!(number >= kSmallestSettingValue)) {
        throw std::invalid_argument(std::string("\nError occur while SystemInfo::") +
                                    setting.operation + "():\n" + "Invalid " + setting.valueName +
                                    " = " + value + "\n" + "\t The target value must >= 10\n" +
                                    "\t However:" + "\t\t after converted to int, " +
                                    setting.valueName + " = '" + ToString(number) + "'\n");
    }
    field = number;
    AIS_LOGI(setting.setLog, field);
}

}  // namespace

std::shared_ptr<CpuDdrInfo> ExtractCpuDdrInfo(const PERF_SAMPLE* sample) {
    return std::make_shared<CpuDdrInfo>(1, static_cast<int>(sample->clus_req_freq[1]),
                                        static_cast<int>(static_cast<uint32_t>(sample->ddr_freq)));
}

SystemInfo::SystemInfo()
    : loadingDetectorByMax_(ExtractCpuUtils_ByMaxAlgorithm),
      loadingDetectorBySum_(ExtractCpuUtils_BySumAlgorithm),
      fixedEFPS_(kNaN),
      ofpsUpperBound_(kNaN),
      temperatureThreshold_(kNaN),
      skinTemperature_(kNaN) {
    // Registered without holding mutex_: every action runs under the centre's lock and then
    // takes mutex_, so the centre's lock must never be taken while mutex_ is held.
    initDictionaryOfUserSettingActions();
    // Starts the counter deltas from a known state before the first sample.
    selectorInput_.Reset();
}

SystemInfo::~SystemInfo() {
    UserSettingsCenter::GetInstance()->WithdrawUserSettings(this);
}

void SystemInfo::initDictionaryOfUserSettingActions() {
    UserSettingsCenter* center = UserSettingsCenter::GetInstance();
    center->RegisterUserSetting(
        "efps", [this](const std::string& value) { SetFixedEFPS(value); }, this);
    center->RegisterUserSetting(
        "ofps_max", [this](const std::string& value) { SetOfpsUpperBound(value); }, this);
    for (const char* alias : {"temperature_threshold_to_compress_fps", "tttcf"}) {
        center->RegisterUserSetting(
            alias, [this](const std::string& value) { SetTemperatureToCompressFPS(value); }, this);
    }
}

uint64_t SystemInfo::counterDifference(uint64_t counter, std::optional<uint64_t>& previous,
                                       uint64_t keep) {
    // The first reading only sets the baseline and keeps the old delta. After that, previous 1000
    // and counter 1500 give 500, and a counter that went backwards gives 0.
    if (!previous) {
        previous = counter;
        return keep;
    }
    // Differences of the cumulative 64-bit counters are taken exactly; a float conversion
    // before the subtraction would lose every count below the counter's 24-bit precision.
    const uint64_t difference = counter >= *previous ? counter - *previous : 0;
    previous = counter;
    return difference;
}

void SystemInfo::Update(const PERF_SAMPLE* sample) {
    std::memcpy(&latestSample_, sample, sizeof(PERF_SAMPLE));
    hasSample_ = true;
    numberOfThreads_ = sample->thread_count;

    // The first sample after construction or Reset leaves frameLength_s_ unchanged. Later, 16667
    // µs becomes 0.016667 s.
    if (previousTimestamp_us_) {
        const uint64_t difference = sample->timestamp_us - *previousTimestamp_us_;
        frameLength_s_ = static_cast<float>(difference) * 1e-6f;
    }
    previousTimestamp_us_ = sample->timestamp_us;

    // Thread 0 is treated as the render thread, and schedstat is in nanoseconds.
    const PerfThreadInfo& render = sample->threads[0];
    renderThreadRuntime_s_ = static_cast<float>(render.schedstat) * 1e-9f;
    // Stays -1 when there is no other readable thread.
    controlThreadRuntime_s_ = -1.0f;
    for (uint32_t i = 1; i < ReadableThreadCount(*sample); ++i) {
        const float runtime = static_cast<float>(sample->threads[i].schedstat) * 1e-9f;
        if (runtime > controlThreadRuntime_s_) controlThreadRuntime_s_ = runtime;
    }

    selectorInput_.inst =
        counterDifference(render.instruction, previousInstruction_, selectorInput_.inst);
    selectorInput_.cachemiss_L2 =
        counterDifference(render.cachemiss_L2, previousCachemissL2_, selectorInput_.cachemiss_L2);
    selectorInput_.cachemiss_L3 =
        counterDifference(render.cachemiss_L3, previousCachemissL3_, selectorInput_.cachemiss_L3);

    // The detectors see EFPS before updateEFPS runs, so they judge against the previous frame's
    // EFPS.
    const float efps = static_cast<float>(GetEFPS());
    const float ofps = static_cast<float>(GetCurrentOFPS());
    loadingDetectorByMax_.Update(sample, frameLength_s_, efps, ofps);
    loadingDetectorBySum_.Update(sample, frameLength_s_, efps, ofps);

    updateEFPS(sample);
    skinTemperature_ = static_cast<float>(sample->skin_temp);
}

void SystemInfo::updateEFPS(const PERF_SAMPLE* sample) {
    // Stored first so GetCurrentOFPS, with any compression applied, uses this frame's value.
    ofps_ = static_cast<int32_t>(sample->ofps);
    const int32_t currentOFPS = GetCurrentOFPS();
    // Lower OFPS is adopted only when a detector reports very light loading. With EFPS 60 and OFPS
    // 30 and neither detector light, EFPS stays 60. Equal or higher OFPS is always adopted.
    if (currentOFPS < efps_) {
        if (!loadingDetectorByMax_.IsLoadingVeryLight() &&
            !loadingDetectorBySum_.IsLoadingVeryLight()) {
            return;
        }
        AIS_LOGD("[SystemInfo] EFPS is change from %d to %d due to LoadingVeryLight.", efps_,
                 currentOFPS);
    } else {
        AIS_LOGD("[SystemInfo] EFPS is change from %d to %d due to LoadingHeavy.", efps_,
                 currentOFPS);
    }
    efps_ = currentOFPS;
}

void SystemInfo::PostUpdate(const PREDICTION_DATA& prediction) {
    const int32_t efps = GetEFPS();
    // A detector whose stored EFPS no longer matches, because EFPS changed or a fixed EFPS was
    // set, forgets what it learned.
    if (loadingDetectorByMax_.GetLatestEFPS() != efps) loadingDetectorByMax_.reset();
    if (loadingDetectorBySum_.GetLatestEFPS() != efps) loadingDetectorBySum_.reset();
    // A selected frequency of 0 marks the frame as not selected; MainStage reads this on the next
    // frame.
    isPreviousFrameNoSelect_ = prediction.sel_cpu_freq == 0;
}

void SystemInfo::Reset() {
    previousTimestamp_us_.reset();
    previousInstruction_.reset();
    efps_ = -1;
    frameLength_s_ = -1.0f;
    controlThreadRuntime_s_ = -1.0f;
    renderThreadRuntime_s_ = -1.0f;
    selectorInput_.Reset();
}

float SystemInfo::GetMaxRuntime_s() const {
    return controlThreadRuntime_s_ > renderThreadRuntime_s_ ? controlThreadRuntime_s_
                                                            : renderThreadRuntime_s_;
}

int32_t SystemInfo::GetEFPS() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A fixed EFPS overrides the measured one.
    if (!std::isnan(fixedEFPS_)) return TruncateToInt32(fixedEFPS_);
    return efps_;
}

// The caller must hold mutex_. An unset threshold counts as reached, and a NaN skin temperature
// counts as not reached.
bool SystemInfo::isTemperatureReachedLocked() const {
    if (std::isnan(temperatureThreshold_)) return true;
    if (!(skinTemperature_ >= temperatureThreshold_)) {
        AIS_LOGD("[SystemInfo][IsCompressingFPS] temperature not reached, return false.");
        return false;
    }
    AIS_LOGD("[SystemInfo][IsCompressingFPS] temperature reached, checking for ofps criteria...");
    return true;
}

int32_t SystemInfo::GetCurrentOFPS() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::isnan(ofpsUpperBound_)) return ofps_;
    if (!isTemperatureReachedLocked()) return ofps_;
    // With bound 60, OFPS 70 gives 60 and OFPS 50 stays 50. OFPS 90 is 30 away from the bound, so
    // it is not compressed.
    if (std::fabs(static_cast<float>(ofps_) - ofpsUpperBound_) < kCompressionWindowFps) {
        const int32_t bound = TruncateToInt32(ofpsUpperBound_);
        return ofps_ < bound ? ofps_ : bound;
    }
    return ofps_;
}

bool SystemInfo::IsCompressingFPS() const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::isnan(ofpsUpperBound_)) return false;
    if (!isTemperatureReachedLocked()) return false;
    // Same condition as GetCurrentOFPS uses for compression.
    return std::fabs(static_cast<float>(ofps_) - ofpsUpperBound_) < kCompressionWindowFps;
}

void SystemInfo::SetFixedEFPS(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    applyAtLeastTen(kFixedEfpsSetting, value, fixedEFPS_);
}

void SystemInfo::SetOfpsUpperBound(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    applyAtLeastTen(kOfpsUpperBoundSetting, value, ofpsUpperBound_);
}

void SystemInfo::SetTemperatureToCompressFPS(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    applyAtLeastTen(kTemperatureSetting, value, temperatureThreshold_);
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
