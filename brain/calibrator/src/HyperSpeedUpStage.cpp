/*
 * Runs the hyper speed-up stage. While the EFPS detector reports stable frames and the window sees
 * a deficit with a long last frame, each Update lowers the allow time by the window's recommended
 * step. The stage leaves when the previous frame had no select, the frames turn unstable, the
 * allow time drops below MIN_ALLOW_TIME, or the window reports finished. Its info code adds the
 * window's code to a fixed leading value, and OnStageLeave resets the window for the next entry.
 */
#include "CalibratorMath.h"
#include "CalibratorStages.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorStages {

using namespace CalibratorLibs;

namespace {
constexpr int32_t kHyperSpeedUpActivity = 300000000;
}  // namespace

HyperSpeedUpStage::HyperSpeedUpStage(const SystemInfo& systemInfo,
                                     const EFPS_Detector& efpsDetector)
    : StageBase("HyperSpeedUpStage"), systemInfo_(systemInfo), efpsDetector_(efpsDetector) {}

HyperSpeedUpStage::~HyperSpeedUpStage() {
    AIS_LOGD("[HyperSpeedUpStage] Destructed.");
}

void HyperSpeedUpStage::OnStageStart(float previousAllowTime) {
    allowTime_ = previousAllowTime;
    infoCode_ =
        WrapToInt32(static_cast<int64_t>(kHyperSpeedUpActivity) + window_.GetEncryptedInfo());
    state_ = STAGE_UPDATING;
}

void HyperSpeedUpStage::Update(const PERF_SAMPLE* /*sample*/) {
    // Built before window_.Update advances the step index.
    infoCode_ =
        WrapToInt32(static_cast<int64_t>(kHyperSpeedUpActivity) + window_.GetEncryptedInfo());
    window_.Update(systemInfo_);
    if (systemInfo_.IsPreviousFrameNoSelect()) {
        AIS_LOGD("[HyperSpeedUpStage][Update] Leave stage because of NoSelect.");
        state_ = STAGE_READY_TO_LEAVE;
        return;
    }
    if (!efpsDetector_.IsStable()) {
        AIS_LOGD("[HyperSpeedUpStage][Update] Leave stage because of UnStable.");
        state_ = STAGE_READY_TO_LEAVE;
        return;
    }
    if (window_.ShouldSpeedUp()) {
        const float step = window_.GetRecommendStepSize();
        AIS_LOGD("[HyperSpeedUpStage][Update] speed up step = %f", step);
        allowTime_ -= step;
        // Checked after subtracting, so the stage leaves on the step that crosses MIN_ALLOW_TIME.
        if (allowTime_ < MIN_ALLOW_TIME) {
            AIS_LOGD("[HyperSpeedUpStage][Update] Leave stage because of MIN_ALLOW_TIME reached.");
            state_ = STAGE_READY_TO_LEAVE;
        } else {
            AddInfo(infoCode_, EnctryptInfoToInteger(HYPER_SPEED_UP));
        }
    } else if (window_.IsFinished()) {
        state_ = STAGE_READY_TO_LEAVE;
    }
}

void HyperSpeedUpStage::PostUpdate(const PREDICTION_DATA& /*prediction*/) {
    // Cleared after each frame; Update rebuilds it.
    infoCode_ = 0;
    if (systemInfo_.IsPreviousFrameNoSelect()) {
        AIS_LOGD("[HyperSpeedUpStage][PostUpdate] Switch to NormalUpdate due to No Select");
        AIS_LOGD("[HyperSpeedUpStage][PostUpdate] frameLength = %f",
                 systemInfo_.GetFrameLength_s());
        state_ = STAGE_READY_TO_LEAVE;
    }
}

void HyperSpeedUpStage::OnStageLeave() {
    window_.Reset();
    state_ = STAGE_LEFT;
}

}  // namespace CalibratorStages
}  // namespace durazozavid
}  // namespace android
