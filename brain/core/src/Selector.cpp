// Chooses the CPU cluster, CPU frequency and DDR frequency for each prediction and turns the
// choice into requests. The constructor loads the power table, the package mapping and the weight
// table, then derives the frequency levels and reads the user settings. Update converts the time
// budget to microseconds and derives a DDR bound from the predicted DDR frequency. It passes both
// to ChooseOperatingPoint and hands the result to requests_.Apply. All mutable state (settings_,
// boost_, requests_) is guarded by mutex_. The setters reach it through the settings center as
// well as directly.
#define ATRACE_TAG ATRACE_TAG_ALWAYS

#include "Selector.h"

#include <utils/Trace.h>

#include <algorithm>

#include "CalibratorUserSettingsCenter.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

using CalibratorSettings::IsResetCommand;
using CalibratorSettings::UserSettingsCenter;

namespace {

void LogMissingPower(const CpuDdrInfo& point) {
    AIS_LOGD("[Selector] power table does not contains: %s", point.ToString().c_str());
}

void LogChoice(const SelectorInput& input, float budget_us, const SelectorRequests& last,
               const OperatingPointChoice& choice) {
    const CpuDdrInfo& best = choice.best;
    const CpuDdrInfo& bounded = choice.bounded;
    AIS_LOGD("[Selector][Update] inputs: {inst:%lu, l3:%lu, l2:%lu, allowtime:%lf}",
             static_cast<unsigned long>(input.inst), static_cast<unsigned long>(input.cachemiss_L3),
             static_cast<unsigned long>(input.cachemiss_L2), static_cast<double>(budget_us));
    AIS_LOGD("[Selector][Update] last_freq {%u,%u,%u},", last.LastCluster(), last.LastCpuFreq(),
             last.LastDdrFreq());
    AIS_LOGD("[Selector][Update] Lowest CpuDdr = {%d, %d, %d}, runtime = %f, cost = %f",
             best.cluster, static_cast<int>(best.cpu), static_cast<int>(best.ddr), best.runtime,
             best.power);
    AIS_LOGD("[Selector][Update] ddrBoundedLowest CpuDdr = {%d, %d, %d}, runtime = %f, cost = %f",
             bounded.cluster, static_cast<int>(bounded.cpu), static_cast<int>(bounded.ddr),
             bounded.runtime, bounded.power);
}

}  // namespace

// The order matters: the mapping picks the weight file number, initCpuDdrLevel needs the loaded
// weight table, and initUserSettings needs ddrLevels_ to snap a user DDR frequency.
Selector::Selector(const std::string& package) {
    dumpfile_ = Utils::dumpfile_.load();
    ReadPowerTable();
    int number = -1;
    GetPkgnameMapping(package, number);
    ReadWeightTable(number);
    requests_.JoinGroup();
    initCpuDdrLevel();
    initUserSettings();
    // initUserSettings takes mutex_ itself, so the lock is taken only afterwards, around the boost
    // write.
    std::lock_guard<std::mutex> lock(mutex_);
    boost_.WriteMode();
}

Selector::~Selector() {
    // First of all: no setting may reach this selector any more.
    UserSettingsCenter::GetInstance()->WithdrawUserSettings(this);
    AIS_LOGD("~Selector");
}

int32_t Selector::GetDdrMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_.ddrMode;
}

int32_t Selector::GetBoostMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boost_.GetMode();
}

void Selector::Update(float allowTime_ms, PREDICTION_DATA& predicted) {
    ATRACE_NAME("Selector::Update()");
    std::lock_guard<std::mutex> lock(mutex_);
    // The outputs are reset before any early return, so an empty weight table leaves zero
    // frequencies, zero lock periods and the last cluster in the prediction.
    predicted.allow_time = allowTime_ms;
    predicted.sel_cluster = requests_.LastCluster();
    predicted.sel_cpu_freq = 0;
    predicted.sel_ddr_freq = 0;
    predicted.cpu_lock_period = 0;
    predicted.ddr_lock_period = 0;
    boost_.Update();
    // Without weights no point can be modelled, so no CPU or DDR request is sent at all.
    // boost_.Update has still run.
    if (weight_table_.empty()) {
        AIS_LOGE("[Selector] update function Error : weight_table_ is empty");
        return;
    }

    const int32_t ddrMode = settings_.ddrMode;
    // The bound depends on settings_.ddrMode, so it is read under the same lock as ddrMode above.
    const int bound = GetDdrBound(static_cast<unsigned int>(predicted.ddr_freq));
    // Milliseconds to microseconds, for example 16.6 ms becomes 16600 us, the unit of the modelled
    // runtimes.
    const float budget_us = allowTime_ms * 1000.0f;
    SelectorInput input;
    input.inst = static_cast<uint64_t>(predicted.inst);
    input.cachemiss_L2 = static_cast<uint64_t>(predicted.cachemiss_L2);
    input.cachemiss_L3 = static_cast<uint64_t>(predicted.cachemiss_L3);
    const OperatingPointChoice choice =
        ChooseOperatingPoint(weight_table_, powerTable_, input, budget_us, bound, ddrMode,
                             requests_.LastCluster(), &LogMissingPower);
    LogChoice(input, budget_us, requests_, choice);

    predicted.sel_cluster = choice.cluster;
    predicted.sel_cpu_freq = choice.cpu;
    predicted.sel_ddr_freq = choice.ddr;
    // In these modes any held DDR vote is released before Apply. The chosen CPU came from points
    // at or above the bound.
    if (OnlyPointsAboveTheBound(ddrMode)) {
        requests_.ReleaseDdrVote();
        AIS_LOGD("[Selector][Update] set CPU = %d (by bounded ddr), but Free DDR.",
                 static_cast<int>(choice.bounded.cpu));
    } else if (ddrMode == kDdrModeVoteCheapest) {
        AIS_LOGD("[Selector][Update] set CPU = %d (obtained by AllowTime with Bounded ddr).",
                 static_cast<int>(choice.bounded.cpu));
        AIS_LOGD("[Selector][Update] set DDR = %d (obtained by AllowTime).",
                 static_cast<int>(choice.best.ddr));
    }
    // Apply also records this choice as the last cluster and frequencies that the next Update
    // reads.
    requests_.Apply(predicted, settings_);
}

// Finds the first DDR level at or above the average. For levels {200,400,800}: 300 gives upper 400
// and lower 200; 100 gives 200 for both; 900 gives upper 800 and lower 400.
int Selector::GetDdrBound(const unsigned int& ddrAvg) const {
    if (ddrLevels_.empty()) return 0;
    // The last level is left out of the search, so an average above every level lands on it
    // instead of end().
    const auto searchEnd = ddrLevels_.end() - 1;
    auto it = std::lower_bound(ddrLevels_.begin(), searchEnd, ddrAvg, [](int level, unsigned v) {
        // Compared as 64-bit signed values so that a negative level is not converted to a huge
        // unsigned value.
        return static_cast<int64_t>(level) < static_cast<int64_t>(v);
    });
    const int upper = *it;  // searchEnd itself is the last level
    switch (settings_.ddrMode) {
        case kDdrModeAboveUpperBound:
        case kDdrModeVoteCheapest:
            AIS_LOGD_FLAG("[Selector][GetDdrBound] ddr_avg = %u", ddrAvg);
            AIS_LOGD_FLAG("[Selector][GetDdrBound] return upperBound = %d", upper);
            return upper;
        case kDdrModeAboveLowerBound:
        case kDdrModeFreeLowerBound: {
            // At the first level there is nothing below, so the lower bound falls back to the
            // upper one.
            const int lower = it == ddrLevels_.begin() ? upper : *(it - 1);
            AIS_LOGD_FLAG("[Selector][GetDdrBound] ddr_avg = %u", ddrAvg);
            AIS_LOGD_FLAG("[Selector][GetDdrBound] upperBound = %d", upper);
            AIS_LOGD_FLAG("[Selector][GetDdrBound] return lowerBound = %d", lower);
            return lower;
        }
        // Other modes apply no bound, so 0 admits every DDR level.
        default:
            return 0;
    }
}

void Selector::SetDdrMode(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (IsResetCommand(value)) {
        // Released while the old mode is still set, because that mode decides between the lock and
        // vote categories.
        requests_.ReleaseDdr(settings_.ddrMode);
        settings_.ddrMode = kDefaultDdrMode;
        AIS_LOGI("[Selector]\t Reset DDR Mode to %d.\n", settings_.ddrMode);
        return;
    }
    // ParseDdrMode throws on bad text before anything is released, so a rejected value changes
    // nothing.
    const int32_t mode = ParseDdrMode(value);
    requests_.ReleaseDdr(settings_.ddrMode);
    settings_.ddrMode = mode;
    AIS_LOGI("[Calibrator]\t Set ddr_mode to %d", settings_.ddrMode);
}

void Selector::SetBoostMode(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    boost_.SetMode(value);
}

// Divides the frequency by the scale-back parameter and snaps the result to a CPU level. For
// example, 1800000 with parameter 1.2 targets 1500000. A result below 1 means no level was found,
// and the frequency is returned unchanged.
unsigned int Selector::ScaleBackCpuFreq(unsigned int cpuFreq) const {
    const float parameter = settings_.cpuScaleBack.load();
    const float target = static_cast<float>(cpuFreq) / parameter;
    const int result = GetNearestFrequency(cpuLevels_, target);
    if (result >= 1) {
        AIS_LOGD_FLAG("[Selector][ScaleBackCpuFreq] Find targetCpuFreq: %f", target);
        AIS_LOGD_FLAG("[Selector][ScaleBackCpuFreq] \t original cpuFreq_ = %u", cpuFreq);
        AIS_LOGD_FLAG("[Selector][ScaleBackCpuFreq] \t final cpuFreq_ = %d", result);
        AIS_LOGD_FLAG("[Selector][ScaleBackCpuFreq] \t cpuScaleBackParameter = %f", parameter);
        return static_cast<unsigned int>(result);
    }
    AIS_LOGD("[Selector][ScaleBackCpuFreq] Unable to find targetCpuFreq: %f", target);
    AIS_LOGD("[Selector][ScaleBackCpuFreq] \t original cpuFreq_ = %u", cpuFreq);
    AIS_LOGD("[Selector][ScaleBackCpuFreq] \t cpuScaleBackParameter = %f", parameter);
    return cpuFreq;
}

void Selector::initUserSettings() {
    {
        // Properties are read and the boost mode reset under the lock. Registration happens after
        // the lock is released, since the registered lambdas take mutex_ themselves.
        std::lock_guard<std::mutex> lock(mutex_);
        settings_.ReadProperties(ddrLevels_);
        boost_.ResetMode();
    }
    RegisterSelectorSettings(
        this, [this](const std::string& v) { SetDdrMode(v); },
        [this](const std::string& v) { SetBoostMode(v); });
}

void Selector::OnResume() {
    // Re-reads the properties and re-registers the handlers before the boost mode is written
    // again.
    initUserSettings();
    std::lock_guard<std::mutex> lock(mutex_);
    boost_.WriteMode();
}

void Selector::OnPause() {
    std::lock_guard<std::mutex> lock(mutex_);
    boost_.WritePaused();
}

}  // namespace durazozavid
}  // namespace android
