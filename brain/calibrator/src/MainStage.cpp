/*
 * Stage that tunes allowTime_ and passes a CPU mode and lock period to the selector on each frame.
 * OnStageStart seeds allowTime_. Update then feeds the middle and big windows and signals leaving
 * when EFPS is unstable. At each middle-window decision point it recomputes allowTime_ from those
 * windows; between decision points, for settings version 1 or higher, it applies the emergent
 * windows. PostUpdate counts frames without a selection and may leave or raise allowTime_.
 * OnStageLeave resets every window. The selector mode arrives through a registered user setting
 * and is kept in an atomic.
 */
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "CalibratorMath.h"
#include "CalibratorProperties.h"
#include "CalibratorStages.h"
#include "CalibratorUserSettingsCenter.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorStages {

using namespace CalibratorLibs;
using CalibratorSettings::IsResetCommand;
using CalibratorSettings::UserSettingsCenter;

namespace {

// Marks previousMiddleWindowAllowTime_ms_ as unset between OnStageLeave and the next OnStageStart.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Settings versions from which a behaviour applies.
constexpr int32_t kEmergentWindowsVersion = 1;
constexpr int32_t kLargerBaseVersion = 2;
constexpr int32_t kAveragedBaseVersion = 3;
constexpr int32_t kLockPeriodVersion = 3;
constexpr int32_t kLeaveOnNoSelectVersion = 3;
// Added to infoCode_ at a middle-window decision; the second value is added instead when the big
// window decides on the same frame.
constexpr int32_t kMiddleWindowActivity = 100000000;
constexpr int32_t kMiddleAndBigWindowActivity = 200000000;
// Inclusive range accepted by SetSelectorMode.
constexpr int32_t kSmallestSelectorMode = -1;
constexpr int32_t kLargestSelectorMode = 3;

// Read on every call, so a version change takes effect from the next call.
int32_t settingsVersion() {
    return UserSettingsCenter::GetInstance()->GetVersion();
}

}  // namespace

MainStage::MainStage(unsigned long windowSize, ISelectorOps& selector, const SystemInfo& systemInfo,
                     const EFPS_Detector& efpsDetector,
                     const MultiThreadDetector& multiThreadDetector)
    : StageBase("MainStage"),
      selector_(selector),
      middleWindow_(windowSize),
      sceneChangedWindow_(windowSize),
      frameLengthLongWindow_(windowSize),
      recoverWindow_(windowSize),
      speedDownWindow_(windowSize),
      previousMiddleWindowAllowTime_ms_(kNaN),
      systemInfo_(systemInfo),
      efpsDetector_(efpsDetector),
      multiThreadDetector_(multiThreadDetector) {
    // The registered lambdas capture this; the destructor withdraws them under the same owner key.
    initUserSettings();
}

MainStage::~MainStage() {
    UserSettingsCenter::GetInstance()->WithdrawUserSettings(this);
    AIS_LOGD("[MainStage] Destructed.");
}

void MainStage::initUserSettings() {
    MAX_STEP_OF_EMERGENT_SPEED_UP_WINDOW_IN_VERSION = ReadFloatProperty(kEmergentMaxStepProperty);
    AIS_LOGI("[MainStage]\t Set MAX_STEP_OF_EMERGENT_SPEED_UP_WINDOW_IN_VERSION to %f",
             MAX_STEP_OF_EMERGENT_SPEED_UP_WINDOW_IN_VERSION);
    // The property is a percentage: "50" gives 0.5. Non-numeric text parses as 0.
    userSpecifiedLockCpuRatio_ =
        static_cast<float>(std::atof(ReadPropertyText(kLockRatioProperty).c_str()) / 100.0);
    AIS_LOGI("[MainStage]\t Set userSpecifiedLockCpuRatio to %f", userSpecifiedLockCpuRatio_);
    const std::string boundByKernel = ReadPropertyText(kBoundByKernelProperty);
    // Text that is not a number also parses as 0 and so clears the flag. Any value other than 0 or
    // 1 leaves the previous setting in place.
    const int flag = std::atoi(boundByKernel.c_str());
    if (flag == 0 || flag == 1) {
        doesDisableSpeedUpWhenKernelRecommendCpuIsLower_ = flag == 1;
        AIS_LOGI("[MainStage]\t Set doesDisableSpeedUpWhenKernelRecommendCpuIsLower to %d", flag);
    } else {
        AIS_LOGI(
            "[MainStage]\t Unable to set doesDisableSpeedUpWhenKernelRecommendCpuIsLower to "
            "target: '%s'",
            boundByKernel.c_str());
    }
    // Both names drive the same setter.
    for (const char* alias : {"cpu_mode", "selector_mode"}) {
        UserSettingsCenter::GetInstance()->RegisterUserSetting(
            alias, [this](const std::string& value) { SetSelectorMode(value); }, this);
    }
}

void MainStage::OnStageStart(float previousAllowTime) {
    AIS_LOGD("[MainStage][OnStageStart] init with AllowTIme = %f", previousAllowTime);
    allowTime_ = previousAllowTime;
    // Seeding both values alike makes the averaged base of version 3 start at previousAllowTime.
    previousMiddleWindowAllowTime_ms_ = previousAllowTime;
    infoCode_ = 0;
    state_ = STAGE_UPDATING;
}

void MainStage::Update(const PERF_SAMPLE* sample) {
    // Recorded before the no-select check, so the emergent speed-up block compares against the
    // latest kernel request.
    kernelRequestedCpuFreq_ = sample->clus_req_freq[1];
    // After a frame without selection no window sees this sample; PostUpdate counts such frames
    // instead.
    if (systemInfo_.IsPreviousFrameNoSelect()) return;

    const float efps = static_cast<float>(systemInfo_.GetEFPS());
    middleWindow_.Update(systemInfo_.GetFrameLength_s(), systemInfo_.GetRenderThreadRuntime_s(),
                         efps);
    bigWindow_.Update(systemInfo_.GetFrameLength_s());

    const int32_t version = settingsVersion();
    uint32_t lockPeriod = 0;
    if (version >= kLockPeriodVersion) {
        // Frame time scaled by the ratio, in microseconds. For example, EFPS 60 and ratio 0.5 give
        // 1/60 × 0.5 s, about 8333.3 before truncation. Below version 3 the lock period 0 is sent
        // on every frame.
        const float period_s = static_cast<float>((1.0 / systemInfo_.GetEFPS()) *
                                                  static_cast<double>(userSpecifiedLockCpuRatio_));
        // NaN or an infinite period (EFPS 0, a "nan" ratio) gives 0, the selector's default.
        lockPeriod = TruncateToLockPeriod(period_s * 1000000.0f);
    }
    selector_.SetLockPeriod(lockPeriod);

    // Returning here skips the emergent windows and the middle-window decision for this frame.
    if (!efpsDetector_.IsStable() || efpsDetector_.IsNearlyUnstable()) {
        AIS_LOGD("[MainStage][Update] Send Change to AdjustEfpsStage signal.");
        state_ = STAGE_READY_TO_LEAVE;
        return;
    }

    if (version >= kEmergentWindowsVersion) {
        sceneChangedWindow_.Update(systemInfo_);
        frameLengthLongWindow_.Update(systemInfo_);
        recoverWindow_.Update(systemInfo_);
        speedDownWindow_.Update(systemInfo_);
    }

    // At a decision point only the middle, scene-changed and recover windows restart, and the
    // no-select count is zeroed. The long-frame and speed-down windows keep running.
    if (middleWindow_.IsTimeToDecideIfSpeedUp()) {
        isMiddleWindowReached_ = true;
        updateAllowTimeByMiddleWindow();
        framesWithoutSelection_ = 0;
        middleWindow_.Reset();
        sceneChangedWindow_.Reset();
        recoverWindow_.Reset();
    } else {
        isMiddleWindowReached_ = false;
        // Emergent adjustments happen only on frames that are not decision points.
        if (version >= kEmergentWindowsVersion) updateAllowTimeByEmergentWindow();
    }
}

// From version 3 the base averages the current and previous values: 16 and 14 give 15.
float MainStage::middleWindowBase(int32_t version) const {
    if (version >= kAveragedBaseVersion) {
        return (allowTime_ + previousMiddleWindowAllowTime_ms_) * 0.5f;
    }
    return previousMiddleWindowAllowTime_ms_;
}

void MainStage::updateAllowTimeByMiddleWindow() {
    const int32_t version = settingsVersion();
    const float efps = static_cast<float>(systemInfo_.GetEFPS());
    AIS_LOGD("[MainStage] updateAllowTimeByMiddleWindow():");
    AIS_LOGD("[MainStage] \t EXPECTED_FRAME_LENGTH = %f", 1.0f / efps);
    bigWindow_.NotifyWhenMiddleWindowReached(efps);
    const VotesResult votes = middleWindow_.GetSpeedUpVotes();
    // More than NO_SELECT_LIMIT_FOR_SPEED_UP frames without selection since the last decision
    // blocks speed-up.
    const bool shouldDisableSpeedUp = framesWithoutSelection_ > NO_SELECT_LIMIT_FOR_SPEED_UP;
    AIS_LOGD("[MainStage] \t shouldDisableSpeedUp = %d", shouldDisableSpeedUp ? 1 : 0);
    AIS_LOGD("[MainStage] \t isPreviousFrameNoSelect = %d",
             systemInfo_.IsPreviousFrameNoSelect() ? 1 : 0);
    AIS_LOGD("[MainStage] \t previousMiddleWindowAllowTime_ms = %f",
             previousMiddleWindowAllowTime_ms_);

    const auto hold = [&](float base) {
        allowTime_ = base;
        AddInfo(infoCode_, EnctryptInfoToInteger(RESET_TO_MIDDLE_WINDOW_BASE));
        setCpuModeAccordingToAllowTime(KEPT);
        AIS_LOGD("[MainStage] \t Reset AllowTime to Average = %f", allowTime_);
    };

    // Branches in order: speed up by the recommended step, hold when any votes were cast, or
    // otherwise let the big window raise allowTime_ or hold.
    if (middleWindow_.ShouldSpeedUp() && !systemInfo_.IsPreviousFrameNoSelect() &&
        !shouldDisableSpeedUp) {
        const float base = middleWindowBase(version);
        AIS_LOGD("[MainStage] \t allowTimeBase = %f", base);
        const float value = base - middleWindow_.GetRecommendStepSize();
        allowTime_ = MapAllowTimeToLevel(value);
        AIS_LOGD("[MainStage] \t Speed Up to %f", value);
        AddInfo(infoCode_, EnctryptInfoToInteger(MIDDLE_WINDOW_SPEED_UP));
        setCpuModeAccordingToAllowTime(LOWERED);
    } else if (votes.votesResult != 0) {
        const float base = middleWindowBase(version);
        AIS_LOGD("[MainStage] \t allowTimeBase = %f", base);
        hold(base);
    } else {
        float base = previousMiddleWindowAllowTime_ms_;
        // From version 2 the base is the larger of the current and previous values: 14 and 16 give
        // 16. Emergent speed-ups since the last decision therefore do not lower the speed-down
        // base.
        if (version >= kLargerBaseVersion) {
            base = allowTime_ < previousMiddleWindowAllowTime_ms_
                       ? previousMiddleWindowAllowTime_ms_
                       : allowTime_;
        }
        AIS_LOGD("[MainStage] \t allowTimeBase = %f", base);
        if (bigWindow_.ShouldSpeedDown()) {
            allowTime_ = base + bigWindow_.GetRecommendStepSize();
            setCpuModeAccordingToAllowTime(RAISED);
            AddInfo(infoCode_, EnctryptInfoToInteger(BIG_WINDOW_SPEED_DOWN));
            AIS_LOGD("[MainStage] \t Speed Down to %f", allowTime_);
        } else {
            hold(base);
        }
    }

    // Clamped after every branch. The clamped value becomes the next decision's previous value.
    allowTime_ = TruncateToValidAllowTime(allowTime_, efps);
    // The big window restarts only when it has reached its own decision point.
    if (bigWindow_.IsTimeToDecideIfSpeedDown()) {
        AddInfo(infoCode_, kMiddleAndBigWindowActivity);
        bigWindow_.Reset();
    } else {
        AddInfo(infoCode_, kMiddleWindowActivity);
    }
    AddInfo(infoCode_, static_cast<int64_t>(votes.numberOfSpeedUpVotes) * 1000000);
    previousMiddleWindowAllowTime_ms_ = allowTime_;
    AIS_LOGD("[MainStage] AllowTime = %f", allowTime_);
    AIS_LOGD("%s\n", std::string(84, '=').c_str());
}

void MainStage::updateAllowTimeByEmergentWindow() {
    // Steps are doubled while EFPS differs from the current OFPS.
    const float factor = systemInfo_.GetEFPS() == systemInfo_.GetCurrentOFPS() ? 1.0f : 2.0f;
    // This block affects only the long-frame speed-up. It applies when the kernel requests a lower
    // frequency than the one last selected.
    const bool blocked = doesDisableSpeedUpWhenKernelRecommendCpuIsLower_ &&
                         lastSelectedCpuFreq_ > kernelRequestedCpuFreq_;
    // At most one branch applies per frame, in priority order: long frame, recover, speed-down,
    // scene change. With none, the mode stays KEPT.
    AllowTimeMode mode = KEPT;

    if (!blocked && !systemInfo_.IsPreviousFrameNoSelect() &&
        frameLengthLongWindow_.ShouldEmergentSpeedUp()) {
        const float step = frameLengthLongWindow_.GetRecommendStepSize();
        // Speed-up may go at most MAX_STEP below the last decision's value. For example, with
        // previous 16, max 2, allowTime_ 15, factor 2 and step 1, the candidate 13 is below 14, so
        // allowTime_ becomes 14.
        const float lowerBound =
            previousMiddleWindowAllowTime_ms_ - MAX_STEP_OF_EMERGENT_SPEED_UP_WINDOW_IN_VERSION;
        const float candidate = allowTime_ - factor * step;
        if (candidate >= lowerBound) {
            recoverWindow_.NotifyWhenEmergentSpeedUp(previousMiddleWindowAllowTime_ms_);
            allowTime_ = candidate;
            AddInfo(infoCode_, EnctryptInfoToInteger(EMERGENT_SPEED_UP_LONG_FRAME));
            AIS_LOGD_FLAG("%s",
                          ("[MainStage] Emergent SpeedUp AllowTime to " + ToString(allowTime_) +
                           ", by step: " + ToString(step) + ", because of Long FrameLength")
                              .c_str());
        } else {
            // When allowTime_ is already below the bound, this raises it to the bound, yet the
            // mode is still LOWERED. The recover window is not notified in this case.
            allowTime_ = lowerBound;
            AIS_LOGD_FLAG("%s", ("[MainStage] Emergent SpeedUp Disabled, due to lowerBound (= " +
                                 ToString(lowerBound) + ",) reached.")
                                    .c_str());
        }
        mode = LOWERED;
    } else if (recoverWindow_.ShouldRecover()) {
        const float recovered = recoverWindow_.GetAllowTimeToRecover(allowTime_);
        // Recovery only ever raises allowTime_.
        if (recovered > allowTime_) {
            allowTime_ = recovered;
            AddInfo(infoCode_, EnctryptInfoToInteger(EMERGENT_RECOVER));
            AIS_LOGD_FLAG(
                "%s", ("[MainStage] Emergent Recover AllowTime to " + ToString(recovered)).c_str());
        }
        mode = KEPT;
    } else if (speedDownWindow_.ShouldEmergentSpeedDown()) {
        const float step = speedDownWindow_.GetRecommendStepSize();
        allowTime_ = allowTime_ + factor * step;
        AddInfo(infoCode_, EnctryptInfoToInteger(EMERGENT_SLOW_DOWN_ENOUGH_QUOTA));
        AIS_LOGD_FLAG("%s", ("[MainStage] Emergent SlowDown AllowTime to " + ToString(allowTime_) +
                             ", by step: " + ToString(step) + ", because of enough Quota.")
                                .c_str());
        mode = RAISED;
    } else if (multiThreadDetector_.IsMultiThread() &&
               framesWithoutSelection_ <= NO_SELECT_LIMIT_FOR_SPEED_UP &&
               sceneChangedWindow_.ShouldEmergentSpeedUp()) {
        const float step = sceneChangedWindow_.GetRecommendStepSize();
        allowTime_ = allowTime_ - factor * step;
        AddInfo(infoCode_, EnctryptInfoToInteger(EMERGENT_SPEED_UP_SCENE_CHANGED));
        AIS_LOGD_FLAG("[MainStage] Emergent speedUp AllowTime to %f, because of Scene Changed",
                      allowTime_);
        mode = LOWERED;
    }

    // The mode comes from the branch taken, not from the clamped value.
    setCpuModeAccordingToAllowTime(mode);
    allowTime_ = TruncateToValidAllowTime(allowTime_, static_cast<float>(systemInfo_.GetEFPS()));
}

void MainStage::PostUpdate(const PREDICTION_DATA& prediction) {
    // Info added during Update is cleared here; only the no-select codes below carry into the next
    // frame.
    infoCode_ = 0;
    // Kept for the next frame's check of the kernel's requested frequency.
    lastSelectedCpuFreq_ = prediction.sel_cpu_freq;
    if (!systemInfo_.IsPreviousFrameNoSelect()) return;
    ++framesWithoutSelection_;
    // From NO_SELECT_LIMIT_FOR_REACTION onward, every further no-select frame reacts: from version
    // 3 it leaves, otherwise allowTime_ rises by RAISE_STEP each time.
    if (framesWithoutSelection_ < NO_SELECT_LIMIT_FOR_REACTION) return;
    if (settingsVersion() >= kLeaveOnNoSelectVersion) {
        AddInfo(infoCode_, EnctryptInfoToInteger(LEAVE_BY_NO_SELECT));
        state_ = STAGE_READY_TO_LEAVE;
        AIS_LOGD("[MainStage][PostUpdate] Switch to AdjustEfpsStage at %f due to No Select.",
                 systemInfo_.GetFrameLength_s());
    } else {
        allowTime_ = allowTime_ + RAISE_STEP;
        AddInfo(infoCode_, EnctryptInfoToInteger(RAISE_BY_NO_SELECT));
        AIS_LOGD("[MainStage][PostUpdate] Raise AllowTime to %f due to No Select.", allowTime_);
    }
}

void MainStage::OnStageLeave() {
    AIS_LOGD("[MainStage][OnStageLeave] change to AdjustEFPS at frame: %f",
             systemInfo_.GetFrameLength_s());
    framesWithoutSelection_ = 0;
    middleWindow_.Reset();
    sceneChangedWindow_.Reset();
    recoverWindow_.Reset();
    frameLengthLongWindow_.Reset();
    speedDownWindow_.Reset();
    bigWindow_.Reset();
    // The NaN stays until OnStageStart seeds a new value.
    previousMiddleWindowAllowTime_ms_ = kNaN;
    state_ = STAGE_LEFT;
}

// Selector mode 2 sends 1 only for RAISED, and mode 3 sends 0 only for LOWERED. Modes -1, 0 and 1
// pass through unchanged, so mode 3 with KEPT sends 1.
void MainStage::setCpuModeAccordingToAllowTime(const AllowTimeMode& mode) {
    const int32_t selectorMode = selectorCpuMode_.load();
    int cpuMode = selectorMode;
    if (selectorMode == 2) {
        cpuMode = mode == RAISED ? 1 : 0;
    } else if (selectorMode == 3) {
        cpuMode = mode == LOWERED ? 0 : 1;
    }
    selector_.ChangeCpuMode(cpuMode);
}

void MainStage::SetSelectorMode(const std::string& value) {
    // Reset restores mode 0.
    if (IsResetCommand(value)) {
        selectorCpuMode_.store(0);
        AIS_LOGI("[MainStage]\t Reset SelectorCpuMode to %d", 0);
        return;
    }
    int target = 0;
    ConvertStringToValue(value, target);
    // Values outside -1..3 throw and leave the current mode unchanged.
    if (target < kSmallestSelectorMode || target > kLargestSelectorMode) {
        throw std::invalid_argument(
            std::string("\nError occur while Calibrator::SetSelectorMode():\n") +
            "Invalid target value: '" + value + "'\n" +
            "\t The target value should be in the range of:\n" + "\t\t target_value > " +
            ToString(kSmallestSelectorMode - 1) + "\n" + "\t and\n" + "\t\t target_value < " +
            ToString(kLargestSelectorMode + 1) + "\n");
    }
    selectorCpuMode_.store(target);
    AIS_LOGI("[MainStage]\t Set SelectorCpuMode to %d", target);
}

}  // namespace CalibratorStages
}  // namespace durazozavid
}  // namespace android
