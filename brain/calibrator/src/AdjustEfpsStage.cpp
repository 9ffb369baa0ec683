/*
 * Runs a calibrator stage that wraps a shared LearningStage and stays in it until the
 * EFPS_Detector reports stability. On start it resets the detector and restarts the learning
 * stage. Each Update forwards the sample to the learning stage and then counts one iteration in
 * decideIfLeave. The stage becomes ready to leave only when the detector is stable, at least
 * MAX_ITER_FOR_ADJUST_EFPS iterations have passed and the learning stage is itself ready. On leave
 * it takes its allow time from the learning stage, and its info code folds in the learning stage's
 * code plus its own counters.
 */
#include <limits>

#include "CalibratorMath.h"
#include "CalibratorProperties.h"
#include "CalibratorStages.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorStages {

using namespace CalibratorLibs;

namespace {
// Fallback iteration limit, used when the property text parses to a value below 1.
constexpr size_t kDefaultAdjustIter = 6;
}  // namespace

AdjustEfpsStage::AdjustEfpsStage(std::shared_ptr<LearningStage> learningStage,
                                 EFPS_Detector& efpsDetector, const SystemInfo& systemInfo)
    : StageBase("AdjustEfpsStage"),
      learningStage_(std::move(learningStage)),
      efpsDetector_(efpsDetector),
      systemInfo_(systemInfo) {
    // ReadCountProperty rejects values below 1, so the limit is always at least 1.
    MAX_ITER_FOR_ADJUST_EFPS = ReadCountProperty(kAdjustIterProperty, "[AdjustEfpsStage]",
                                                 "MAX_ITER_FOR_ADJUST_EFPS", kDefaultAdjustIter);
    AIS_LOGI("[AdjustEfpsStage]\t Set MAX_ITER_FOR_ADJUST_EFPS to %zu", MAX_ITER_FOR_ADJUST_EFPS);
}

AdjustEfpsStage::~AdjustEfpsStage() {
    AIS_LOGD("[AdjustEfpsStage] Destructed.");
}

void AdjustEfpsStage::OnStageStart(float /*previousAllowTime*/) {
    allowTime_ = std::numeric_limits<float>::quiet_NaN();
    // The learning stage is restarted with NaN, and the allow time carried from the previous stage
    // is ignored by this stage.
    learningStage_->OnStageStart(std::numeric_limits<float>::quiet_NaN());
    AddInfo(infoCode_, learningStage_->GetInfoCode());
    efpsDetector_.Reset();
    state_ = STAGE_UPDATING;
}

void AdjustEfpsStage::Update(const PERF_SAMPLE* sample) {
    learningStage_->Update(sample);
    decideIfLeave();
    AddInfo(infoCode_, learningStage_->GetInfoCode());
}

void AdjustEfpsStage::PostUpdate(const PREDICTION_DATA& prediction) {
    infoCode_ = 0;
    learningStage_->PostUpdate(prediction);
}

void AdjustEfpsStage::OnStageLeave() {
    infoCode_ = 0;
    learningStage_->OnStageLeave();
    currentIterForAdjustEFPS_ = 0;
    state_ = STAGE_LEFT;
    // Read after the learning stage has left, so the value reflects its final state.
    allowTime_ = learningStage_->GetAllowTime();
}

void AdjustEfpsStage::decideIfLeave() {
    // The counter is reset only in OnStageLeave, so it counts every Update since this stage last
    // left.
    ++currentIterForAdjustEFPS_;
    if (efpsDetector_.IsStable() && currentIterForAdjustEFPS_ >= MAX_ITER_FOR_ADJUST_EFPS &&
        learningStage_->IsReadyToLeave()) {
        AIS_LOGD("[AdjustEfpsStage][decideIfLeave] back to NormalUpdate() at frameLength = %f",
                 systemInfo_.GetFrameLength_s());
        state_ = STAGE_READY_TO_LEAVE;
    }
    if (Utils::IsDebugFlagLoggable(ANDROID_LOG_DEBUG)) {
        const std::string text = "\n\t currentIterForAdjustEFPS = " +
                                 ToString(static_cast<unsigned long>(currentIterForAdjustEFPS_)) +
                                 "\n" + learningStage_->GetDebugInfo() + "\n";
        AIS_LOGD("[AdjustEfpsStage][decideIfLeave] at frameLength = %f %s",
                 systemInfo_.GetFrameLength_s(), text.c_str());
    }
    // Packs the iteration count into the millions and the queue length into the ten-thousands: 7
    // iterations with a queue length of 3 passes 7030000 to AddInfo.
    AddInfo(infoCode_, static_cast<int64_t>(currentIterForAdjustEFPS_) * 1000000 +
                           static_cast<int64_t>(learningStage_->GetQueueLength()) * 10000);
}

}  // namespace CalibratorStages
}  // namespace durazozavid
}  // namespace android
