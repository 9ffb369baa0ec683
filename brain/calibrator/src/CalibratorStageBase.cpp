/*
 * Holds the allow-time helpers and the machinery that runs one calibrator stage at a time.
 * StageUpdater owns the current stage, lets it leave cleanly or forces it out when it is replaced,
 * and passes its final allow time to the next stage's OnStageStart. Update dispatches on the
 * stage's state: an updating stage gets the sample, a stage ready to leave is left, and a stage
 * that has left stays idle until it is replaced.
 */
#include "CalibratorStageBase.h"

#include <cmath>
#include <limits>

#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {

namespace CalibratorLibs {

float MapAllowTimeToLevel(float allowTime) {
    // Rounds up to the next multiple of 0.5: 1.2 gives 1.5, and 2.0 stays 2.0.
    return static_cast<float>(std::ceil(2.0 * static_cast<double>(allowTime)) * 0.5);
}

float TruncateToValidAllowTime(float allowTime, float efps) {
    // A NaN allowTime passes through unchanged, since every comparison with it is false.
    if (allowTime < MIN_ALLOW_TIME) return MIN_ALLOW_TIME;
    // efps 60 gives a cap of about 16.67 unless MAX_ALLOW_TIME is lower. efps 0 gives infinity,
    // which is replaced by MAX_ALLOW_TIME.
    float upperBound = (1.0f / efps) * 1000.0f;
    if (upperBound > MAX_ALLOW_TIME || std::isnan(upperBound)) upperBound = MAX_ALLOW_TIME;
    return upperBound < allowTime ? upperBound : allowTime;
}

}  // namespace CalibratorLibs

namespace CalibratorStages {

StageBase::StageBase(const char* name)
    : name_(name), allowTime_(std::numeric_limits<float>::quiet_NaN()) {}

void StageUpdater::SetNewStage(std::shared_ptr<StageBase> stage) {
    float carried = std::numeric_limits<float>::quiet_NaN();
    if (current_) {
        if (current_->IsReadyToLeave()) {
            current_->OnStageLeave();
        } else {
            current_->ForceToLeave();
        }
        // Read after leaving, so the carried value is the stage's final allow time.
        carried = current_->GetAllowTime();
    }
    current_ = std::move(stage);
    AIS_LOGD("[StageUpdater] Change to New stage: %s", current_->GetName().c_str());
    current_->OnStageStart(carried);
}

void StageUpdater::Update(const PERF_SAMPLE* sample) {
    if (!current_) return;
    switch (current_->GetState()) {
        case STAGE_UPDATING:
            current_->Update(sample);
            break;
        case STAGE_READY_TO_LEAVE:
            current_->OnStageLeave();
            break;
        case STAGE_LEFT:
            break;
        default:
            AIS_LOGE("[StageUpdater] %s",
                     (std::string("Error occur while StageUpdater::Update():\n") +
                      "\t Unkown StageState: " + ToString(static_cast<int>(current_->GetState())) +
                      "\n" + "Do you add a new enum, but forget to edit here?\n")
                         .c_str());
            break;
    }
}

void StageUpdater::PostUpdate(const PREDICTION_DATA& prediction) {
    if (current_) current_->PostUpdate(prediction);
}

}  // namespace CalibratorStages
}  // namespace durazozavid
}  // namespace android
