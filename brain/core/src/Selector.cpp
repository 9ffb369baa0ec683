#define ATRACE_TAG ATRACE_TAG_ALWAYS

#include "Selector.h"

#include <cutils/properties.h>
#include <cutils/trace.h>
#include <utils/Trace.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "CalibratorUserSettingsCenter.h"
#include "SelectorProperties.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

using CalibratorSettings::IsResetCommand;
using CalibratorSettings::UserSettingsCenter;

namespace {

constexpr CC_CTL_CATEGORY kDdrVote = CC_CTL_CATEGORY_DDR_VOTING_FREQ;
constexpr CC_CTL_CATEGORY kDdrLock = CC_CTL_CATEGORY_DDR_LOCK_FREQ;

void LogMissingPower(const CpuDdrInfo& point) {
    AIS_LOGD("[Selector] power table does not contains: %s", point.ToString().c_str());
}

}  // namespace

Selector::Selector(const std::string& package) : boostDevice_(kFpsBoostEnablePath) {
    dumpfile_ = Utils::dumpfile_.load();
    ReadPowerTable();
    int number = -1;
    GetPkgnameMapping(package, number);
    ReadWeightTable(number);
    controlDaemon_.SetGroup(CC_CTL_GROUP_AI);
    initCpuDdrLevel();
    initUserSettings();
    std::lock_guard<std::mutex> lock(mutex_);
    boostDevice_.SetTargetStatus(ToString(boostMode_));
}

Selector::~Selector() {
    // First of all: no setting may reach this selector any more.
    UserSettingsCenter::GetInstance()->WithdrawUserSettings(this);
    AIS_LOGD("~Selector");
}

int32_t Selector::GetDdrMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ddrMode_;
}

int32_t Selector::GetBoostMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return boostMode_;
}

void Selector::Update(float allowTime_ms, PREDICTION_DATA& predicted) {
    ATRACE_NAME("Selector::Update()");
    std::lock_guard<std::mutex> lock(mutex_);
    predicted.allow_time = allowTime_ms;
    predicted.sel_cluster = lastCluster_;
    predicted.sel_cpu_freq = 0;
    predicted.sel_ddr_freq = 0;
    predicted.cpu_lock_period = 0;
    predicted.ddr_lock_period = 0;
    boostDevice_.Update();
    if (weight_table_.empty()) {
        AIS_LOGE("[Selector] update function Error : weight_table_ is empty");
        return;
    }

    const int bound = GetDdrBound(static_cast<unsigned int>(predicted.ddr_freq));
    const float budget_us = allowTime_ms * 1000.0f;
    SelectorInput input;
    input.inst = static_cast<uint64_t>(predicted.inst);
    input.cachemiss_L2 = static_cast<uint64_t>(predicted.cachemiss_L2);
    input.cachemiss_L3 = static_cast<uint64_t>(predicted.cachemiss_L3);
    const OperatingPointChoice choice =
        ChooseOperatingPoint(weight_table_, powerTable_, input, budget_us, bound, ddrMode_,
                             lastCluster_, &LogMissingPower);
    const CpuDdrInfo& best = choice.best;
    const CpuDdrInfo& bounded = choice.bounded;

    AIS_LOGD("[Selector][Update] inputs: {inst:%lu, l3:%lu, l2:%lu, allowtime:%lf}",
             static_cast<unsigned long>(input.inst), static_cast<unsigned long>(input.cachemiss_L3),
             static_cast<unsigned long>(input.cachemiss_L2), static_cast<double>(budget_us));
    AIS_LOGD("[Selector][Update] last_freq {%u,%u,%u},", lastCluster_, lastCpuFreq_, lastDdrFreq_);
    AIS_LOGD("[Selector][Update] Lowest CpuDdr = {%d, %d, %d}, runtime = %f, cost = %f",
             best.cluster, static_cast<int>(best.cpu), static_cast<int>(best.ddr), best.runtime,
             best.power);
    AIS_LOGD("[Selector][Update] ddrBoundedLowest CpuDdr = {%d, %d, %d}, runtime = %f, cost = %f",
             bounded.cluster, static_cast<int>(bounded.cpu), static_cast<int>(bounded.ddr),
             bounded.runtime, bounded.power);

    predicted.sel_cluster = choice.cluster;
    predicted.sel_cpu_freq = choice.cpu;
    predicted.sel_ddr_freq = choice.ddr;
    if (OnlyPointsAboveTheBound(ddrMode_)) {
        controlDaemon_.Adjust(kDdrVote, CC_CTL_TYPE_RELEASE, CC_PRIO_LOW, kReleaseTimeout, 0, 0, 0,
                              0);
        AIS_LOGD("[Selector][Update] set CPU = %d (by bounded ddr), but Free DDR.",
                 static_cast<int>(bounded.cpu));
    } else if (ddrMode_ == kDdrModeVoteCheapest) {
        AIS_LOGD("[Selector][Update] set CPU = %d (obtained by AllowTime with Bounded ddr).",
                 static_cast<int>(bounded.cpu));
        AIS_LOGD("[Selector][Update] set DDR = %d (obtained by AllowTime).",
                 static_cast<int>(best.ddr));
    }
    SetFreq(predicted);
}

void Selector::SetFreq(PREDICTION_DATA& predicted) {
    ATRACE_NAME("Selector::SetFreq()");
    atrace_int(ATRACE_TAG, "CPU_FREQ", static_cast<int32_t>(predicted.sel_cpu_freq));
    const CC_PRIO prio =
        (prioSetting_ == 1 || prioSetting_ == 2) ? static_cast<CC_PRIO>(prioSetting_) : CC_PRIO_LOW;
    const uint32_t lockPeriod = lockPeriod_.load();
    const int32_t cpuMode = cpuMode_.load();
    const auto cluster = static_cast<CC_CTL_CATEGORY>(predicted.sel_cluster);

    if (cpuMode == kCpuModeNoRequest) {
        AIS_LOGD("[Selector] update function free cpu freq {cluster_num:%d, cpu:%d}",
                 static_cast<int>(predicted.sel_cluster), static_cast<int>(predicted.sel_cpu_freq));
    } else if (predicted.sel_cpu_freq == 0) {
        AIS_LOGD("[Selector][SetFreq] CPU NoSelect");
        controlDaemon_.Adjust(cluster, CC_CTL_TYPE_RELEASE, CC_PRIO_LOW, kReleaseTimeout, 0, 0, 0,
                              0);
    } else if (cpuMode == kCpuModeUpperBound) {
        AIS_LOGD("[Selector] finally, set CPU upperBound = %d",
                 static_cast<int>(predicted.sel_cpu_freq));
        controlDaemon_.Adjust(cluster, CC_CTL_TYPE_REQUEST, prio, lockPeriod, 0,
                              predicted.sel_cpu_freq, 0, 0);
        predicted.cpu_lock_period = lockPeriod;
    } else {
        AIS_LOGD("[Selector][SetFreq] finally, lock CPU = %d",
                 static_cast<int>(predicted.sel_cpu_freq));
        controlDaemon_.Adjust(cluster, CC_CTL_TYPE_REQUEST, prio, lockPeriod,
                              predicted.sel_cpu_freq, predicted.sel_cpu_freq, 0, 0);
        predicted.cpu_lock_period = lockPeriod;
    }

    if (predicted.sel_cluster != lastCluster_ && lastCpuFreq_ != 0) {
        AIS_LOGD("[Selector] update function reset last cluster. (reset) ");
        controlDaemon_.Adjust(static_cast<CC_CTL_CATEGORY>(lastCluster_), CC_CTL_TYPE_RELEASE,
                              CC_PRIO_LOW, kReleaseTimeout, 0, 0, 0, 0);
    }

    if (userSpecifiedDdrFreq_ >= 1) {
        controlDaemon_.Adjust(kDdrLock, CC_CTL_TYPE_REQUEST, prio, lockPeriod,
                              static_cast<unsigned long>(userSpecifiedDdrFreq_), 0, 0, 0);
        AIS_LOGD("[Selector][SetFreq] lock ddr = %d", userSpecifiedDdrFreq_);
    } else if (predicted.sel_ddr_freq == 0) {
        AIS_LOGD("[Selector][SetFreq] DDR NoSelect");
        releaseDdrCategory();
        predicted.ddr_lock_period = lockPeriod;
    } else if (ddrMode_ == kDdrModeLockCheapest) {
        AIS_LOGD("[Selector][SetFreq] finally, Lock DDR = %d",
                 static_cast<int>(predicted.sel_ddr_freq));
        controlDaemon_.Adjust(kDdrLock, CC_CTL_TYPE_REQUEST, prio, lockPeriod,
                              predicted.sel_ddr_freq, 0, 0, 0);
        predicted.ddr_lock_period = lockPeriod;
    } else {
        AIS_LOGD("[Selector][SetFreq] finally, Vote DDR = %d",
                 static_cast<int>(predicted.sel_ddr_freq));
        controlDaemon_.Adjust(kDdrVote, CC_CTL_TYPE_REQUEST, prio, lockPeriod,
                              predicted.sel_ddr_freq, 0, 0, 0);
        predicted.ddr_lock_period = lockPeriod;
    }

    lastCluster_ = predicted.sel_cluster;
    lastCpuFreq_ = predicted.sel_cpu_freq;
    lastDdrFreq_ = predicted.sel_ddr_freq;
}

void Selector::releaseDdrCategory() {
    controlDaemon_.Adjust(ddrMode_ == kDdrModeLockCheapest ? kDdrLock : kDdrVote,
                          CC_CTL_TYPE_RELEASE, CC_PRIO_LOW, kReleaseTimeout, 0, 0, 0, 0);
}

int Selector::GetDdrBound(const unsigned int& ddrAvg) const {
    if (ddrLevels_.empty()) return 0;
    const auto searchEnd = ddrLevels_.end() - 1;
    auto it = std::lower_bound(ddrLevels_.begin(), searchEnd, ddrAvg, [](int level, unsigned v) {
        return static_cast<int64_t>(level) < static_cast<int64_t>(v);
    });
    const int upper = *it;  // searchEnd itself is the last level
    switch (ddrMode_) {
        case kDdrModeAboveUpperBound:
        case kDdrModeVoteCheapest:
            AIS_LOGD_FLAG("[Selector][GetDdrBound] ddr_avg = %u", ddrAvg);
            AIS_LOGD_FLAG("[Selector][GetDdrBound] return upperBound = %d", upper);
            return upper;
        case kDdrModeAboveLowerBound:
        case kDdrModeFreeLowerBound: {
            const int lower = it == ddrLevels_.begin() ? upper : *(it - 1);
            AIS_LOGD_FLAG("[Selector][GetDdrBound] ddr_avg = %u", ddrAvg);
            AIS_LOGD_FLAG("[Selector][GetDdrBound] upperBound = %d", upper);
            AIS_LOGD_FLAG("[Selector][GetDdrBound] return lowerBound = %d", lower);
            return lower;
        }
        default:
            return 0;
    }
}

void Selector::SetDdrMode(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (IsResetCommand(value)) {
        releaseDdrCategory();
        ddrMode_ = defaultDdrMode_;
        AIS_LOGI("[Selector]\t Reset DDR Mode to %d.\n", ddrMode_);
        return;
    }
    int mode = 0;
    ConvertStringToValue(value, mode);
    if (mode < 0) {
        throw std::domain_error(
            "\nError occur while Selector::SetDdrMode():\nInvalid target DDR Mode: '" + value +
            "'\n" + "\t The target value must >= 0\n");
    }
    releaseDdrCategory();
    ddrMode_ = mode;
    AIS_LOGI("[Calibrator]\t Set ddr_mode to %d", ddrMode_);
}

void Selector::SetBoostMode(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (IsResetCommand(value)) {
        boostMode_ = defaultBoostMode_;
        AIS_LOGI("[Selector]\t Reset Boost Mode to %d.\n", boostMode_);
    } else {
        int mode = 0;
        ConvertStringToValue(value, mode);
        if (mode != 0 && mode != 1) {
            throw std::domain_error(
                "\nError occur while Selector::SetBoostMode():\nInvalid target Boost Mode: '" +
                value + "'\n" + "\t The target value must = 0 or 1\n");
        }
        boostMode_ = mode;
        AIS_LOGI("[Selector]\t Set boost_mode to %d", boostMode_);
    }
    boostDevice_.SetTargetStatus(ToString(boostMode_));
}

unsigned int Selector::ScaleBackCpuFreq(unsigned int cpuFreq) const {
    const float parameter = cpuScaleBackParameter_.load();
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
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string text = ReadPropertyText(kScaleBackParam);
        const float scaleBack = static_cast<float>(std::atof(text.c_str()));
        if (scaleBack > 0.0f) {
            cpuScaleBackParameter_ = scaleBack;
            AIS_LOGI("[Selector]\t Set cpuScaleBackParameter to %f", scaleBack);
        } else {
            cpuScaleBackParameter_ = 1.0f;
            AIS_LOGD("[Selector]\t Failed Set cpuScaleBackParameter to target value: '%s'",
                     text.c_str());
        }

        const float temp = ReadFloatProperty(kLockDdrFreq);
        AIS_LOGI("[Selector][userSpecifiedDdrFreq]\t temp = %f", temp);
        // Compared as a float first: a huge value must not overflow the int conversion.
        if (temp >= 1.0f) {
            userSpecifiedDdrFreq_ = GetNearestFrequency(ddrLevels_, temp);
            AIS_LOGI("[Selector]\t Set userSpecifiedDdrFreq to %d", userSpecifiedDdrFreq_);
        } else {
            userSpecifiedDdrFreq_ = 0;
        }

        cpuMode_ = kCpuModeLock;
        prioSetting_ = property_get_int32(kSetPrioFreqProperty, kDefaultPrioSetting);
        AIS_LOGD("[Selector] %s : %d", "cpu_mode_property", cpuMode_.load());
        AIS_LOGD("[Selector] %s : %d", kSetPrioFreqProperty, prioSetting_);
        ddrMode_ = defaultDdrMode_;
        boostMode_ = defaultBoostMode_;
    }
    // Outside the selector's mutex: the centre runs actions under its own mutex, then ours.
    UserSettingsCenter* center = UserSettingsCenter::GetInstance();
    for (const char* alias : {"DdrMode", "ddr_mode", "set_ddr_mode"}) {
        center->RegisterUserSetting(
            alias, [this](const std::string& v) { SetDdrMode(v); }, this);
    }
    for (const char* alias : {"boost_mode", "BoostMode"}) {
        center->RegisterUserSetting(
            alias, [this](const std::string& v) { SetBoostMode(v); }, this);
    }
}

void Selector::OnResume() {
    initUserSettings();
    std::lock_guard<std::mutex> lock(mutex_);
    boostDevice_.SetTargetStatus(ToString(boostMode_));
}

void Selector::OnPause() {
    std::lock_guard<std::mutex> lock(mutex_);
    boostDevice_.SetTargetStatus("1");
}

}  // namespace durazozavid
}  // namespace android
