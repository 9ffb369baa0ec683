/*
 * Drives the calibrator. Each sample is measured into SystemInfo and the detectors, then handed to
 * the current stage through a StageUpdater, which also moves between stages. The stages are built
 * once and share the window size, the selector, the system info and the detectors.
 * SwitchToOtherStage picks the next stage from the current one and the detector state, and OnPause
 * jumps to the EFPS-adjusting stage. GetAllowTime returns a user-set value when there is one,
 * otherwise the current stage's value clipped to the valid range. A recursive mutex guards the
 * public calls, and a second mutex guards the user settings registered under several aliases.
 */
#include "Calibrator.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <cutils/trace.h>

#include "CalibratorMath.h"
#include "CalibratorUserSettingsCenter.h"
#include "FrameInfoCenter.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

using namespace CalibratorLibs;
using namespace CalibratorStages;
using CalibratorSettings::IsResetCommand;
using CalibratorSettings::UserSettingsCenter;

namespace {
constexpr unsigned long kAbnormalWindowSize = 40;
// Settings versions at or above this route LearningStage to HyperSpeedUpStage instead of
// MainStage.
constexpr int32_t kHyperSpeedUpVersion = 2;
}  // namespace

Calibrator::Calibrator(ISelectorOps& selector)
    : selector_(selector),
      abnormalDetector_(kAbnormalWindowSize),
      userSpecifiedAllowTime_(std::numeric_limits<float>::quiet_NaN()) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    FrameInfoCenter::GetInstance().Reset();
    initDictionaryOfUserSettingActions();
    // Settings are registered before the stages are built, and initStages leaves LearningStage as
    // the current stage.
    initStages();
}

Calibrator::~Calibrator() {
    UserSettingsCenter::GetInstance()->WithdrawUserSettings(this);
    AIS_LOGD("~Calibrator()");
}

void Calibrator::initDictionaryOfUserSettingActions() {
    UserSettingsCenter* center = UserSettingsCenter::GetInstance();
    for (const char* alias : {"allow time", "allow_time", "AllowTime", "alt", "at"}) {
        center->RegisterUserSetting(
            alias, [this](const std::string& value) { SetAllowTime(value); }, this);
    }
    for (const char* alias : {"ddr_mode_when_compressing_fps", "dmwcf"}) {
        center->RegisterUserSetting(
            alias, [this](const std::string& value) { SetDdrModeWhenCompressingFPS(value); }, this);
    }
}

void Calibrator::initStages() {
    // Every stage is given the same selector_, systemInfo_ and detector members, so what one
    // measure() call records is seen by whichever stage runs.
    learningStage_ = std::make_shared<LearningStage>(windowSize_, selector_, systemInfo_);
    hyperSpeedUpStage_ = std::make_shared<HyperSpeedUpStage>(systemInfo_, efpsDetector_);
    mainStage_ = std::make_shared<MainStage>(windowSize_, selector_, systemInfo_, efpsDetector_,
                                             multiThreadDetector_);
    semiLearningStage_ =
        std::make_shared<SemiLearningStage>(windowSize_, selector_, efpsDetector_, systemInfo_);
    // Wraps the same LearningStage object that is used directly, so both share one learning state.
    adjustEfpsStage_ =
        std::make_shared<AdjustEfpsStage>(learningStage_, efpsDetector_, systemInfo_);
    // With no current stage, SetNewStage just starts the learning stage with a NaN carried allow
    // time.
    stageUpdater_.SetNewStage(learningStage_);
}

// Order matters. systemInfo_ is updated first because the detectors and the frame info center read
// it in the same call. The multi-thread flag is read only after its detector has seen the sample.
void Calibrator::measure(const PERF_SAMPLE* sample, bool logFrameLength) {
    systemInfo_.Update(sample);
    if (logFrameLength) {
        AIS_LOGD("[Calibrator] \t frameLength_s = %f", systemInfo_.GetFrameLength_s());
    }
    abnormalDetector_.Update(systemInfo_);
    multiThreadDetector_.Update(systemInfo_);
    const bool isMultiThread = multiThreadDetector_.IsMultiThread();
    const int32_t efps = systemInfo_.GetEFPS();
    FrameInfoCenter::GetInstance().Update(systemInfo_.GetFrameLength_s(), efps, isMultiThread);
    const bool isCompressing = systemInfo_.IsCompressingFPS();
    efpsDetector_.Update(systemInfo_.GetFrameLength_s(), static_cast<float>(efps),
                         static_cast<float>(systemInfo_.GetCurrentOFPS()), isCompressing,
                         isMultiThread);
    cpuManager_.Update(isCompressing);
}

// Feeds the sample to the measurements and to the current stage. Unlike Update, it skips the
// abnormal-data check, stage switching and infoSum_.
void Calibrator::PreUpdate(const PERF_SAMPLE* sample) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    measure(sample, false);
    stageUpdater_.Update(sample);
}

void Calibrator::addCurrentStageInfo() {
    AddInfo(infoSum_, stageUpdater_.GetCurrentStage()->GetInfoCode());
}

void Calibrator::Update(const PERF_SAMPLE* sample) {
    AIS_LOGD("\n[Calibrator] -- Start Update --");
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    measure(sample, true);

    // On the first Update the LearningStage set in initStages is switched away from at once, to
    // HyperSpeedUpStage or MainStage depending on the settings version.
    if (!isStarted_) {
        SwitchToOtherStage();
        isStarted_ = true;
    }

    // Abnormal samples are measured but not given to the stage. abnormalSampleCounter_ counts them
    // and is cleared only when the main stage reaches a middle window.
    if (abnormalDetector_.IsNormalDatum(false)) {
        stageUpdater_.Update(sample);
        addCurrentStageInfo();
        // Checked right after the stage update, so a stage that became ready moves on within the
        // same sample and its successor's info is added too.
        if (stageUpdater_.IsStageReadyToLeave()) {
            SwitchToOtherStage();
            addCurrentStageInfo();
        }
        if (mainStage_->IsMiddleWindowReached()) abnormalSampleCounter_ = 0;
        updateDdrMode();
    } else {
        ++abnormalSampleCounter_;
        AddInfo(infoSum_, abnormalSampleCounter_);
        AIS_LOGD("%s", (std::string("---------\n") + "[Calibrator]\n" +
                        "The input is not a normal data and will be ignored:\n" +
                        "\t isPreviousFrameNoSelect = " +
                        (systemInfo_.IsPreviousFrameNoSelect() ? "1" : "0") + "\n" +
                        abnormalDetector_.GetDebugInfo() + "\n" + "---------\n")
                           .c_str());
    }

    if (Utils::debug_.load(std::memory_order_relaxed)) {
        AIS_LOGD("[EFPS_Detector] %s", efpsDetector_.GetDebugInfo().c_str());
    }
    AIS_LOGD("[Calibrator] -- End of Update --\n");
}

float Calibrator::GetAllowTime() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::lock_guard<std::mutex> userLock(userSettingMutex_);
    // A user allow time overrides the stage value and is returned without clipping; SetAllowTime
    // checks it only against MIN_ALLOW_TIME.
    if (!std::isnan(userSpecifiedAllowTime_)) return userSpecifiedAllowTime_;
    return TruncateToValidAllowTime(stageUpdater_.GetCurrentStage()->GetAllowTime(),
                                    static_cast<float>(systemInfo_.GetEFPS()));
}

void Calibrator::SetInfoTo(PREDICTION_DATA& prediction) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const FrameInfoCenter& center = FrameInfoCenter::GetInstance();
    prediction.calibrator_info = infoSum_;
    prediction.efps_detector_info = efpsDetector_.GetEncryptedInfo();
    prediction.fps_long_term_info = center.GetLongTermAnalyzer()->GetEncryptedInfo();
    prediction.fps_short_term_info = center.GetShortTermAnalyzer()->GetEncryptedInfo();
    prediction.efps = systemInfo_.GetEFPS();
    prediction.calibrator_multithread = multiThreadDetector_.IsMultiThread() ? 1 : 0;
}

void Calibrator::PostUpdate(const PREDICTION_DATA& prediction) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // infoSum_ is cleared here, so after PostUpdate it holds only stage info from this call until
    // the next Update adds to it.
    infoSum_ = 0;
    systemInfo_.PostUpdate(prediction);
    stageUpdater_.PostUpdate(prediction);
    addCurrentStageInfo();
    // Also lets a stage leave in reaction to the prediction.
    if (stageUpdater_.IsStageReadyToLeave()) SwitchToOtherStage();
}

void Calibrator::OnPause() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    cpuManager_.OnPause();
    systemInfo_.Reset();
    // Resuming always starts in AdjustEfpsStage. SetNewStage forces the old stage out if it was
    // not ready to leave.
    stageUpdater_.SetNewStage(adjustEfpsStage_);
    FrameInfoCenter::GetInstance().Reset();
}

// Takes no lock itself; Update and PostUpdate call it while holding mutex_.
void Calibrator::SwitchToOtherStage() {
    const std::shared_ptr<StageBase> current = stageUpdater_.GetCurrentStage();
    std::shared_ptr<StageBase> next;
    // Learning goes to HyperSpeedUp or Main; HyperSpeedUp and AdjustEfps go to Main; Main goes to
    // SemiLearning when EFPS is nearly unstable, else to AdjustEfps; SemiLearning returns to Main
    // only when stable and not nearly unstable.
    if (current == learningStage_) {
        if (UserSettingsCenter::GetInstance()->GetVersion() < kHyperSpeedUpVersion) {
            next = mainStage_;
        } else {
            next = hyperSpeedUpStage_;
        }
    } else if (current == hyperSpeedUpStage_) {
        next = mainStage_;
    } else if (current == mainStage_) {
        next = efpsDetector_.IsNearlyUnstable() ? std::shared_ptr<StageBase>(semiLearningStage_)
                                                : std::shared_ptr<StageBase>(adjustEfpsStage_);
    } else if (current == semiLearningStage_) {
        next = efpsDetector_.IsStable() && !efpsDetector_.IsNearlyUnstable()
                   ? std::shared_ptr<StageBase>(mainStage_)
                   : std::shared_ptr<StageBase>(adjustEfpsStage_);
    } else if (current == adjustEfpsStage_) {
        next = mainStage_;
    } else {
        // An unknown stage is logged, and the current stage is kept.
        AIS_LOGE(" %s", (std::string("Error occur in Calibrator::SwitchToOtherStage():\n") +
                         "\t Unable to find Next Stage.\n" + "\t\t currentStage = '" +
                         (current ? current->GetName() : std::string()) + "'\n" +
                         "\t Do you currently add a new stage but forgot to update the code "
                         "here?\n")
                            .c_str());
        return;
    }
    stageUpdater_.SetNewStage(std::move(next));
}

void Calibrator::updateDdrMode() {
    const int32_t mode = ddrModeWhenCompressingFPS_.load();
    // A negative mode, -1 after a reset, leaves the DDR mode untouched.
    if (mode < 0) return;
    // While compressing FPS the mode number is sent; otherwise the text "nan" is sent.
    const std::string value = systemInfo_.IsCompressingFPS() ? ToString(mode) : "nan";
    try {
        selector_.SetDdrMode(value);
    } catch (const std::exception& error) {
        // The mode was checked when it was set; a selector that still refuses it keeps its mode.
        AIS_LOGE("[Calibrator] %s", error.what());
    }
}

void Calibrator::SetAllowTime(const std::string& value) {
    std::lock_guard<std::mutex> lock(userSettingMutex_);
    if (IsResetCommand(value)) {
        userSpecifiedAllowTime_ = std::numeric_limits<float>::quiet_NaN();
        AIS_LOGI("[Calibrator]\t Reset AllowTime.\n");
        return;
    }
    float target = 0.0f;
    ConvertStringToValue(value, target);
    // Written as a negation so that a NaN target also throws; only the lower bound is checked
    // here.
    if (!(target >= MIN_ALLOW_TIME)) {
        throw std::domain_error(std::string("\nError occur while Calibrator::SetAllowTime():\n") +
                                "Invalid target AllowTime:\n" + "\t MIN_ALLOW_TIME = '" +
                                ToString(MIN_ALLOW_TIME) + "'\n" + "\t MAX_ALLOW_TIME = '" +
                                ToString(MAX_ALLOW_TIME) + "'\n" + "\t targetAllowTime = '" +
                                ToString(target) + "'\n");
    }
    userSpecifiedAllowTime_ = target;
    AIS_LOGI("[Calibrator]\t Set AllowTime to %2f", target);
}

void Calibrator::SetDdrModeWhenCompressingFPS(const std::string& value) {
    std::lock_guard<std::mutex> lock(userSettingMutex_);
    if (IsResetCommand(value)) {
        // -1 makes updateDdrMode return early. Being atomic, it is read there without
        // userSettingMutex_.
        ddrModeWhenCompressingFPS_.store(-1);
        AIS_LOGI("[Calibrator]\t Reset DdrModeWhenCompressingFPS.\n");
        return;
    }
    int target = 0;
    ConvertStringToValue(value, target);
    if (target < 0) {
        throw std::domain_error(
            std::string("\nError occur while Calibrator::SetDdrModeWhenCompressingFPS():\n") +
            "Invalid target DdrModeWhenCompressingFPS: '" + value + "'\n" +
            "\t The target value must >= 0\n");
    }
    ddrModeWhenCompressingFPS_.store(target);
    AIS_LOGI("[Calibrator]\t Set DdrModeWhenCompressingFPS to %d", target);
}

std::string Calibrator::GetCurrentStageName() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return stageUpdater_.GetCurrentStage()->GetName();
}

int32_t Calibrator::GetInfoSum() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return infoSum_;
}

}  // namespace durazozavid
}  // namespace android
