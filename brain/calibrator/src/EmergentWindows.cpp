/*
 * Provides windows that decide, frame by frame, whether the allow time should be stepped down,
 * stepped up or restored. Most of them read the process-wide FrameInfoCenter. A negative
 * short-term quota together with a long last frame triggers a speed-up. A quota above
 * QUOTA_THRESHOLD drives a speed-down or a recovery. The scene-change window instead keeps its own
 * per-frame histories and compares the newest WINDOW_SIZE frames with the mean and deviation saved
 * at its previous Reset. Several getters read flags set only by Update, so their answers reflect
 * the latest Update call.
 */
#include "EmergentWindows.h"

#include <cmath>
#include <limits>

#include "CalibratorMath.h"
#include "CalibratorProperties.h"
#include "CalibratorUserSettingsCenter.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

using CalibratorSettings::UserSettingsCenter;

namespace {

// NaN marks an unset EFPS or recovery target; the code detects it with std::isnan, since NaN
// compares unequal to everything.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Subtracted from the FPS when judging a long frame: at 60 FPS, a frame counts as long above
// 1/59.7, about 0.01675 s.
constexpr float kLongFrameMargin = 0.3f;
constexpr float kSceneChangeFpsMargin = 0.5f;
// Settings version under which recovery jumps straight to the target instead of stepping.
constexpr int32_t kRecoverAtOnceVersion = 1;
#define SCENE_LOG "[Calibrator][EmergentSpeedUpWindowWhenSceneChanged] "

// Mean of the values from `first` to the end, which are `count` values.
float meanOf(const std::vector<float>& values, size_t first, size_t count) {
    // Divides by `count`, so callers pass exactly the number of values from `first` to the end.
    return static_cast<float>(SumOf(values, first) / static_cast<double>(count));
}

// Mean and population deviation of a span, as the previous-span statistics keep them.
void spanStatistics(const std::vector<float>& values, float& mean, float& dev) {
    mean = meanOf(values, 0, values.size());
    float accumulator = 0.0f;
    for (float v : values) {
        const float difference = v - mean;
        accumulator += difference * difference;
    }
    // Population deviation divides by n, not n-1. A NaN mean or deviation fails the > 0 checks in
    // Update, which keeps the scene-change test off.
    dev = std::sqrt(accumulator / static_cast<float>(values.size()));
}

}  // namespace

// Shares the centre's locked short-term queue, so this window sees the same frames the centre
// records.
HyperSpeedUpWindow::HyperSpeedUpWindow()
    : HyperSpeedUpWindow(FrameInfoCenter::GetInstance().GetShortTermAnalyzer()) {}

HyperSpeedUpWindow::HyperSpeedUpWindow(std::shared_ptr<FrameLengthsQueue> analyzer)
    : frameLengthRingBuffer_(std::move(analyzer)) {}

void HyperSpeedUpWindow::Update(const SystemInfo& /*info*/) {
    AIS_LOGD(
        "[HyperSpeedUpStage][HyperSpeedUpWindow][Update] this->frameLengthRingBuffer.info = "
        "%s",
        frameLengthRingBuffer_->GetDebugInfo().c_str());
    // The step index only climbs, one entry per speed-up frame, and stops at the last entry, so
    // the at() call in GetRecommendStepSize stays in range.
    if (ShouldSpeedUp() && stepSizeIndex_ + 1 < RECOMMENDED_STEP_SIZES.size()) ++stepSizeIndex_;
}

bool HyperSpeedUpWindow::ShouldSpeedUp() const {
    // Speeding up needs both a negative quota, meaning frames used more time than their periods,
    // and a last frame longer than 1/(fps-0.3).
    return frameLengthRingBuffer_->GetQuota() < 0.0f &&
           frameLengthRingBuffer_->IsLastFrameLong(kLongFrameMargin);
}

float HyperSpeedUpWindow::GetRecommendStepSize() const {
    return ShouldSpeedUp() ? RECOMMENDED_STEP_SIZES.at(stepSizeIndex_) : 0.0f;
}

bool HyperSpeedUpWindow::IsFinished() const {
    // Finished once the buffer is full and no longer in deficit.
    return frameLengthRingBuffer_->IsReady() && frameLengthRingBuffer_->GetQuota() >= 0.0f;
}

int32_t HyperSpeedUpWindow::GetEncryptedInfo() const {
    // Keeps the buffer code's low five decimal digits and shifts them up three places, e.g. 11313
    // becomes 11313000.
    return (frameLengthRingBuffer_->GetEncryptedInfo() % 100000) * 1000;
}

EmergentSpeedUpWindowWhenSceneChanged::EmergentSpeedUpWindowWhenSceneChanged(
    unsigned long windowSize)
    : WINDOW_SIZE(windowSize) {
    // Only frameLengths_ is reserved; it is cleared at each decision, while the other two
    // histories grow until Reset.
    frameLengths_.reserve(WINDOW_SIZE);
}

void EmergentSpeedUpWindowWhenSceneChanged::Update(const SystemInfo& info) {
    efpsCounter_.Update(static_cast<float>(info.GetEFPS()));
    frameLengths_.push_back(info.GetFrameLength_s());
    const float controlRuntime = info.GetControlThreadRuntime_s();
    // A non-positive control-thread runtime is replaced by the maximum runtime, so the history
    // still gets one entry per frame.
    controlThreadRuntimes_s_.push_back(controlRuntime > 0.0f ? controlRuntime
                                                             : info.GetMaxRuntime_s());
    renderThreadInstructions_.push_back(info.GetRenderThreadInstruction());
    const bool statisticsKnown = meanOfPreviousRenderThreadInstructions_ > 0.0f &&
                                 devOfPreviousRenderThreadInstructions_ > 0.0f &&
                                 meanOfPreviousControlThreadRuntimes_s_ > 0.0f &&
                                 devOfPreviousControlThreadRuntimes_s_ > 0.0f;
    // Decides only when the runtime history length is a multiple of WINDOW_SIZE, e.g. at 10, 20,
    // 30 entries for size 10, and only after a Reset has stored positive statistics. Every other
    // frame reports false.
    if (controlThreadRuntimes_s_.size() % WINDOW_SIZE == 0 && statisticsKnown) {
        shouldEmergentSpeedUp_ = determineIfRenderThreadIsInconsistentWithControlThread();
        // The EFPS vote and the frame lengths restart per window. The instruction and runtime
        // histories keep growing, so Reset can compute statistics over the whole span.
        efpsCounter_.Reset();
        frameLengths_.clear();
    } else {
        shouldEmergentSpeedUp_ = false;
    }
}

bool EmergentSpeedUpWindowWhenSceneChanged::determineIfRenderThreadIsInconsistentWithControlThread()
    const {
    const float mostOccurredEFPS = efpsCounter_.GetMostOccurredEFPS();
    // Averages every frame length since the last decision; Reset does not clear this history.
    const float averagedFrameLength = meanOf(frameLengths_, 0, frameLengths_.size());
    const bool isLongFrame =
        IsLongFrame(averagedFrameLength, mostOccurredEFPS, kSceneChangeFpsMargin);
    // Only the newest WINDOW_SIZE entries are averaged. Update calls this only when the size is a
    // multiple of WINDOW_SIZE, so the start index stays within the vector.
    const float averagedRenderThreadInstruction = meanOf(
        renderThreadInstructions_, renderThreadInstructions_.size() - WINDOW_SIZE, WINDOW_SIZE);
    // Two-sigma tests: with a previous mean of 1000 instructions and deviation 100, instructions
    // count as small below 800. Runtimes count as large above the previous mean plus two
    // deviations.
    const bool isRenderThreadInstructionsSmall =
        meanOfPreviousRenderThreadInstructions_ - 2.0f * devOfPreviousRenderThreadInstructions_ >
        averagedRenderThreadInstruction;
    const float averagedControlThreadRuntime = meanOf(
        controlThreadRuntimes_s_, controlThreadRuntimes_s_.size() - WINDOW_SIZE, WINDOW_SIZE);
    const bool isControlThreadRuntimeLarge =
        meanOfPreviousControlThreadRuntimes_s_ + 2.0f * devOfPreviousControlThreadRuntimes_s_ <
        averagedControlThreadRuntime;
    // All three must hold: a long averaged frame relative to the most common EFPS with margin 0.5,
    // fewer render instructions, and a longer control runtime than in the previous span.
    const bool answer =
        isLongFrame && isRenderThreadInstructionsSmall && isControlThreadRuntimeLarge;
    if (answer && Utils::IsDebugFlagLoggable(ANDROID_LOG_DEBUG)) {
        AIS_LOGD(SCENE_LOG "isLongFrame = %d", 1);
        AIS_LOGD(SCENE_LOG "\t mostOccurredEFPS = %f", mostOccurredEFPS);
        AIS_LOGD(SCENE_LOG "\t averagedFrameLength = %f", averagedFrameLength);
        AIS_LOGD(SCENE_LOG "isRenderThreadInstructionsSmall = %d", 1);
        AIS_LOGD(SCENE_LOG "\t averagedRenderThreadInstruction = %f",
                 averagedRenderThreadInstruction);
        AIS_LOGD(SCENE_LOG "\t meanOfPreviousRenderThreadInstructions = %f",
                 meanOfPreviousRenderThreadInstructions_);
        AIS_LOGD(SCENE_LOG "\t devOfPreviousRenderThreadInstructions = %f",
                 devOfPreviousRenderThreadInstructions_);
        AIS_LOGD(SCENE_LOG "isControlThreadRuntimeLarge = %d", 1);
        AIS_LOGD(SCENE_LOG "\t averagedControlThreadRuntime = %f", averagedControlThreadRuntime);
        AIS_LOGD(SCENE_LOG "\t meanOfPreviousControlThreadRuntimes_s = %f",
                 meanOfPreviousControlThreadRuntimes_s_);
        AIS_LOGD(SCENE_LOG "\t devOfPreviousControlThreadRuntimes_s = %f",
                 devOfPreviousControlThreadRuntimes_s_);
    }
    return answer;
}

void EmergentSpeedUpWindowWhenSceneChanged::Reset() {
    // Turns the whole span since the previous Reset into the baseline for the next span, then
    // starts a new one. frameLengths_ and the EFPS vote are left untouched.
    spanStatistics(renderThreadInstructions_, meanOfPreviousRenderThreadInstructions_,
                   devOfPreviousRenderThreadInstructions_);
    spanStatistics(controlThreadRuntimes_s_, meanOfPreviousControlThreadRuntimes_s_,
                   devOfPreviousControlThreadRuntimes_s_);
    renderThreadInstructions_.clear();
    controlThreadRuntimes_s_.clear();
}

// The window size is ignored; EFPS starts as NaN until a ready frame arrives.
EmergentSpeedUpWindowWhenFrameLengthLong::EmergentSpeedUpWindowWhenFrameLengthLong(
    unsigned long /*windowSize*/)
    : currentEFPS_(kNaN) {}

void EmergentSpeedUpWindowWhenFrameLengthLong::Update(const SystemInfo& info) {
    // Before the centre's current queue is ready, no speed-up is reported and the stored EFPS is
    // not refreshed.
    if (FrameInfoCenter::GetInstance().IsReady()) {
        currentEFPS_ = static_cast<float>(info.GetEFPS());
        shouldEmergentSpeedUp_ = isTimeToSpeedUp();
    } else {
        shouldEmergentSpeedUp_ = false;
    }
}

bool EmergentSpeedUpWindowWhenFrameLengthLong::isTimeToSpeedUp() const {
    const FrameInfoCenter& center = FrameInfoCenter::GetInstance();
    // The quota is always the short-term one, while the long-frame test uses whichever queue the
    // centre currently selects.
    const bool answer =
        center.IsLastFrameLong(kLongFrameMargin) && center.GetShortTermQuota() < 0.0f;
    if (answer && Utils::IsDebugFlagLoggable(ANDROID_LOG_DEBUG)) {
        const std::string text =
            std::string("[Calibrator][EmergentSpeedUpWindowWhenFrameLengthLong]") +
            " ShouldSpeedUp = True\n" + "\t STEP_SIZE = " + ToString(GetRecommendStepSize()) +
            "\n" + center.GetDebugInfo();
        AIS_LOGD("%s", text.c_str());
    }
    return answer;
}

float EmergentSpeedUpWindowWhenFrameLengthLong::GetRecommendStepSize() const {
    if (!shouldEmergentSpeedUp_) return 0.0f;
    const float quota = FrameInfoCenter::GetInstance().GetShortTermQuota();
    const float limit = -1.0f / currentEFPS_;
    // Tiers are set by the deficit against one frame period. At EFPS 60 the limit is -0.01667 s: a
    // quota of -0.02 picks STEP_SIZES[2], -0.01 picks [1] because it is below -0.00833, and -0.005
    // picks [0].
    if (quota < limit) return STEP_SIZES[2];
    if (static_cast<double>(limit) * 0.5 > static_cast<double>(quota)) return STEP_SIZES[1];
    return STEP_SIZES[0];
}

void EmergentSpeedUpWindowWhenFrameLengthLong::Reset() {
    // After Reset, the recommended step is 0 until the next qualifying Update.
    currentEFPS_ = kNaN;
    shouldEmergentSpeedUp_ = false;
}

// The window size is ignored; a NaN target means no speed-up has been noted since Reset.
EmergentRecoverWindow::EmergentRecoverWindow(unsigned long /*windowSize*/)
    : targetAllowTimeToRecover_(kNaN) {}

void EmergentRecoverWindow::NotifyWhenEmergentSpeedUp(float allowTime) {
    isSpeedUpNotified_ = true;
    // Only the first notification since Reset sets the target, so repeated speed-ups keep the
    // allow time from before the first one.
    if (std::isnan(targetAllowTimeToRecover_)) targetAllowTimeToRecover_ = allowTime;
}

void EmergentRecoverWindow::Update(const SystemInfo& /*info*/) {
    const FrameInfoCenter& center = FrameInfoCenter::GetInstance();
    // There is nothing to recover before a speed-up notice, or while the centre's current queue is
    // not ready.
    if (!isSpeedUpNotified_ || !center.IsReady()) {
        shouldRecover_ = false;
        return;
    }
    const float quota = center.GetShortTermQuota();
    const bool isLastFrameLong = center.IsLastFrameLong(kLongFrameMargin);
    // Recovery needs a quota above QUOTA_THRESHOLD and a long last frame together.
    shouldRecover_ = quota > QUOTA_THRESHOLD && isLastFrameLong;
    if (shouldRecover_ && Utils::IsDebugFlagLoggable(ANDROID_LOG_DEBUG)) {
        const std::string text =
            "[Calibrator][EmergentRecoverWindow] ShouldRecover = True\n" + center.GetDebugInfo();
        AIS_LOGD("%s", text.c_str());
    }
}

float EmergentRecoverWindow::GetAllowTimeToRecover(float currentAllowTime) {
    if (shouldRecover_ && !std::isnan(targetAllowTimeToRecover_)) {
        // Version 1 returns the target at once and leaves shouldRecover_ set.
        if (UserSettingsCenter::GetInstance()->GetVersion() == kRecoverAtOnceVersion) {
            return targetAllowTimeToRecover_;
        }
        // Other versions clear the flag, so each Update allows at most one recovery step.
        shouldRecover_ = false;
        // Steps by half the gap, capped at 0.5 and snapped to the target when under 0.1. With
        // target 10: from 8 gives 8.5, from 9.6 gives 9.8, from 9.9 gives 10. From 12 the half is
        // -1, under 0.1, so it returns 10 directly.
        const float half = (targetAllowTimeToRecover_ - currentAllowTime) * 0.5f;
        if (half > 0.5f) return currentAllowTime + 0.5f;
        if (static_cast<double>(half) < 0.1) return targetAllowTimeToRecover_;
        return currentAllowTime + half;
    }
    AIS_LOGE("%s",
             (std::string(
                  "\nError occur while EmergentRecoverWindow::PopTargetAllowTimeToRecover():\n") +
              "\t No SpeedUp is Notified, therefore, No AllowTime should be recovered.\n" +
              "\t Please use the 'EmergentRecoverWindow::ShouldRecover()' before calling "
              "this function.\n")
                 .c_str());
    // Without a pending recovery, the current allow time passes through unchanged.
    return currentAllowTime;
}

void EmergentRecoverWindow::Reset() {
    targetAllowTimeToRecover_ = kNaN;
    isSpeedUpNotified_ = false;
}

EmergentSpeedDownWindow::EmergentSpeedDownWindow(unsigned long /*windowSize*/) {
    // Both step sizes are read once, at construction.
    STEP_SIZE_LEVEL_1 = ReadFloatProperty(kSpeedDownStep1Property);
    AIS_LOGI("[EmergentSpeedDownWindow]\t Set STEP_SIZE_LEVEL_1 to %f", STEP_SIZE_LEVEL_1);
    STEP_SIZE_LEVEL_2 = ReadFloatProperty(kSpeedDownStep2Property);
    AIS_LOGI("[EmergentSpeedDownWindow]\t Set STEP_SIZE_LEVEL_2 to %f", STEP_SIZE_LEVEL_2);
}

void EmergentSpeedDownWindow::Update(const SystemInfo& /*info*/) {
    if (!FrameInfoCenter::GetInstance().IsReady()) {
        speedDownType_ = 0;
        return;
    }
    decideSpeedDownType();
}

void EmergentSpeedDownWindow::decideSpeedDownType() {
    const FrameInfoCenter& center = FrameInfoCenter::GetInstance();
    const float quota = center.GetShortTermQuota();
    // A long last frame returns early and leaves speedDownType_ as an earlier Update set it.
    if (center.IsLastFrameLong(kLongFrameMargin)) return;
    // A quota strictly between 0 and QUOTA_THRESHOLD gives level 1 (-1), at or above the threshold
    // gives level 2 (-2), and zero or a deficit gives no speed-down.
    if (quota > 0.0f && quota < QUOTA_THRESHOLD) {
        speedDownType_ = -1;
    } else if (quota >= QUOTA_THRESHOLD) {
        speedDownType_ = -2;
    } else {
        speedDownType_ = 0;
        return;
    }
    if (Utils::IsDebugFlagLoggable(ANDROID_LOG_DEBUG)) {
        const std::string text = "[Calibrator][EmergentSpeedDownWindow] ShouldSpeedDown = True\n" +
                                 center.GetDebugInfo();
        AIS_LOGD("%s", text.c_str());
    }
}

float EmergentSpeedDownWindow::GetRecommendStepSize() const {
    // Maps the type set by Update to a step size; any other type, including 0, gives 0.
    if (speedDownType_ == -2) return STEP_SIZE_LEVEL_2;
    if (speedDownType_ == -1) return STEP_SIZE_LEVEL_1;
    return 0.0f;
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
