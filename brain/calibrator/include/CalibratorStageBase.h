// What the calibrator's five stages share: the abstract stage with its state, allow time and
// info code, the updater that holds the current stage, and the functions that encode stage
// events and clamp or round allow times.
//
// Stages have no locks: every call runs under the calibrator's mutex.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "PerfRecords.h"

namespace android {
namespace durazozavid {

namespace CalibratorLibs {

// Events that change an allow time; single bits, so one frame's events add up without carries.
enum ChangeAllowTimeType : int32_t {
    HYPER_SPEED_UP = 1,
    EMERGENT_SPEED_UP_LONG_FRAME = 2,
    EMERGENT_SPEED_UP_SCENE_CHANGED = 4,
    EMERGENT_SLOW_DOWN_ENOUGH_QUOTA = 8,
    EMERGENT_RECOVER = 16,
    RAISE_BY_NO_SELECT = 32,
    LEAVE_BY_NO_SELECT = 64,
    MIDDLE_WINDOW_SPEED_UP = 128,
    BIG_WINDOW_SPEED_DOWN = 256,
    RESET_TO_MIDDLE_WINDOW_BASE = 512,
};

constexpr float MIN_ALLOW_TIME = 1.0f;
constexpr float MAX_ALLOW_TIME = 50.0f;

// The event shifted two decimal places up, clear of the other digits of an info code.
inline int32_t EnctryptInfoToInteger(ChangeAllowTimeType type) {
    return static_cast<int32_t>(type) * 100;
}

// Rounds up to the next multiple of 0.5 ms (double precision, float result).
float MapAllowTimeToLevel(float allowTime);

// At least 1.0, at most min(1000 / efps, 50.0); NaN stays NaN.
float TruncateToValidAllowTime(float allowTime, float efps);

}  // namespace CalibratorLibs

namespace CalibratorStages {

enum StageState : int32_t {
    STAGE_BUILT = 0,
    STAGE_UPDATING = 2,
    STAGE_READY_TO_LEAVE = 3,
    STAGE_LEFT = 4,
};

class StageBase {
  public:
    virtual ~StageBase() = default;

    // The stage becomes current; `previousAllowTime` is the allow time of the stage before it
    // (NaN for the first one).
    virtual void OnStageStart(float previousAllowTime) = 0;
    virtual void Update(const PERF_SAMPLE* sample) = 0;
    virtual void PostUpdate(const PREDICTION_DATA& prediction) = 0;
    virtual bool IsReadyToLeave() const = 0;
    virtual void OnStageLeave() = 0;
    virtual void ForceToLeave() { OnStageLeave(); }

    const std::string& GetName() const { return name_; }
    StageState GetState() const { return state_; }
    float GetAllowTime() const { return allowTime_; }
    int32_t GetInfoCode() const { return infoCode_; }

  protected:
    explicit StageBase(const char* name);

    const std::string name_;
    StageState state_ = STAGE_BUILT;
    float allowTime_;
    int32_t infoCode_ = 0;
};

class StageUpdater {
  public:
    // Leaves the current stage (OnStageLeave when it is ready to leave, else ForceToLeave),
    // carries its allow time (NaN without one) into `stage`'s OnStageStart.
    void SetNewStage(std::shared_ptr<StageBase> stage);
    // By the current stage's state: 2 updates it, 3 leaves it, 4 does nothing.
    void Update(const PERF_SAMPLE* sample);
    void PostUpdate(const PREDICTION_DATA& prediction);
    // Requires a current stage.
    bool IsStageReadyToLeave() const { return current_->GetState() == STAGE_READY_TO_LEAVE; }
    std::shared_ptr<StageBase> GetCurrentStage() const { return current_; }

  private:
    std::shared_ptr<StageBase> current_;
};

}  // namespace CalibratorStages
}  // namespace durazozavid
}  // namespace android
