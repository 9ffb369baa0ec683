// The calibrator's five stages (learning, hyper speed-up, main, semi-learning and frame-rate
// adjusting). Which stage follows which is decided by the Calibrator; each stage decides when it
// is done (state 3) and what allow time it hands on.
//
// All operations run under the calibrator's mutex, except MainStage::SetSelectorMode, a setting
// action on the settings thread (it touches one atomic word).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "AbnormalDetector.h"
#include "BigWindow.h"
#include "CalibratorStageBase.h"
#include "EFPS_Detector.h"
#include "EmergentWindows.h"
#include "MultiThreadDetector.h"
#include "SelectorOps.h"
#include "SystemInfo.h"

namespace android {
namespace durazozavid {
namespace CalibratorStages {

// The queue of modelled frame run times that the two learning stages keep: each estimate is the
// selector's modelled run time of the frame's work at the frame's own operating point (CPU
// frequency scaled back), in ms.
class EstimatedAllowTimeQueue {
  public:
    // `logPrefix` names the stage in its NaN-estimate debug line ("[AdjustEfpsStage]" for the
    // learning stage); `logEstimates` adds the per-estimate debug lines of the semi-learning
    // stage.
    EstimatedAllowTimeQueue(size_t maxSize, ISelectorOps& selector,
                            const CalibratorLibs::SystemInfo& systemInfo, const char* logPrefix,
                            bool logEstimates);

    // Appends the frame's estimate (dropping the oldest beyond the maximum); a NaN estimate is
    // not queued and is logged.
    void Add(const PERF_SAMPLE* sample);
    // The mean rounded to 0.01 ms; 0.0 for an empty queue.
    float RoundedAverage() const;
    double Average() const;
    size_t Size() const { return queue_.size(); }
    size_t MaxSize() const { return maxSize_; }
    void Clear() { queue_.clear(); }
    // The list text of the estimates, 10 per line.
    std::string ListText() const;

  private:
    float estimate_ms(const PERF_SAMPLE* sample, std::shared_ptr<CpuDdrInfo>& point) const;

    const size_t maxSize_;
    std::deque<float> queue_;
    ISelectorOps& selector_;
    const CalibratorLibs::SystemInfo& systemInfo_;
    const char* const logPrefix_;
    const bool logEstimates_;
};

class LearningStage : public StageBase {
  public:
    LearningStage(unsigned long windowSize, ISelectorOps& selector,
                  const CalibratorLibs::SystemInfo& systemInfo);
    ~LearningStage() override;

    void OnStageStart(float previousAllowTime) override;
    void Update(const PERF_SAMPLE* sample) override;
    void PostUpdate(const PREDICTION_DATA& prediction) override;
    // True once it holds one estimate; the stage never sets state 3 by itself.
    bool IsReadyToLeave() const override { return estimates_.Size() > 0; }
    // Allow time = the rounded mean of the queue (0.0 when empty); the queue is emptied.
    void OnStageLeave() override;
    std::string GetDebugInfo() const;
    size_t GetQueueLength() const { return estimates_.Size(); }

  private:
    EstimatedAllowTimeQueue estimates_;
};

class HyperSpeedUpStage : public StageBase {
  public:
    HyperSpeedUpStage(const CalibratorLibs::SystemInfo& systemInfo,
                      const CalibratorLibs::EFPS_Detector& efpsDetector);
    ~HyperSpeedUpStage() override;

    void OnStageStart(float previousAllowTime) override;
    void Update(const PERF_SAMPLE* sample) override;
    void PostUpdate(const PREDICTION_DATA& prediction) override;
    bool IsReadyToLeave() const override { return true; }
    void OnStageLeave() override;

  private:
    CalibratorLibs::HyperSpeedUpWindow window_;
    const CalibratorLibs::SystemInfo& systemInfo_;
    const CalibratorLibs::EFPS_Detector& efpsDetector_;
};

class MainStage : public StageBase {
  public:
    // Registers "cpu_mode" and "selector_mode"; the BigWindow registers its own aliases.
    MainStage(unsigned long windowSize, ISelectorOps& selector,
              const CalibratorLibs::SystemInfo& systemInfo,
              const CalibratorLibs::EFPS_Detector& efpsDetector,
              const CalibratorLibs::MultiThreadDetector& multiThreadDetector);
    // Withdraws this stage's setting actions first.
    ~MainStage() override;

    void OnStageStart(float previousAllowTime) override;
    void Update(const PERF_SAMPLE* sample) override;
    void PostUpdate(const PREDICTION_DATA& prediction) override;
    bool IsReadyToLeave() const override { return false; }
    void OnStageLeave() override;
    // True only in a frame in which a middle-window decision was made.
    bool IsMiddleWindowReached() const { return isMiddleWindowReached_; }
    // A reset word gives 0; otherwise an integer in [-1, 3], else std::invalid_argument.
    void SetSelectorMode(const std::string& value);

    // Direction of one decision: 1 lowered, 0 kept or reset to the base, -1 raised.
    enum AllowTimeMode : int32_t { LOWERED = 1, KEPT = 0, RAISED = -1 };

  private:
    void initUserSettings();
    void updateAllowTimeByMiddleWindow();
    void updateAllowTimeByEmergentWindow();
    void setCpuModeAccordingToAllowTime(const AllowTimeMode& mode);
    float middleWindowBase(int32_t averageFromVersion) const;

    const size_t NO_SELECT_LIMIT_FOR_SPEED_UP = 3;
    size_t framesWithoutSelection_ = 0;
    const size_t NO_SELECT_LIMIT_FOR_REACTION = 4;
    const float RAISE_STEP = 0.1f;
    ISelectorOps& selector_;
    std::atomic<int32_t> selectorCpuMode_{1};
    CalibratorLibs::BigWindow bigWindow_;
    CalibratorLibs::MiddleWindow middleWindow_;
    CalibratorLibs::EmergentSpeedUpWindowWhenSceneChanged sceneChangedWindow_;
    CalibratorLibs::EmergentSpeedUpWindowWhenFrameLengthLong frameLengthLongWindow_;
    CalibratorLibs::EmergentRecoverWindow recoverWindow_;
    CalibratorLibs::EmergentSpeedDownWindow speedDownWindow_;
    float MAX_STEP_OF_EMERGENT_SPEED_UP_WINDOW_IN_VERSION = 5.0f;
    float previousMiddleWindowAllowTime_ms_;
    uint32_t lastSelectedCpuFreq_ = 0;
    uint32_t kernelRequestedCpuFreq_ = 0;
    bool isMiddleWindowReached_ = false;
    bool doesDisableSpeedUpWhenKernelRecommendCpuIsLower_ = false;
    const CalibratorLibs::SystemInfo& systemInfo_;
    const CalibratorLibs::EFPS_Detector& efpsDetector_;
    const CalibratorLibs::MultiThreadDetector& multiThreadDetector_;
    float userSpecifiedLockCpuRatio_ = 2.0f;
};

class SemiLearningStage : public StageBase {
  public:
    SemiLearningStage(unsigned long windowSize, ISelectorOps& selector,
                      CalibratorLibs::EFPS_Detector& efpsDetector,
                      const CalibratorLibs::SystemInfo& systemInfo);
    ~SemiLearningStage() override;

    void OnStageStart(float previousAllowTime) override;
    void Update(const PERF_SAMPLE* sample) override;
    void PostUpdate(const PREDICTION_DATA& prediction) override;
    // A full queue and an EFPS detector that can judge again.
    bool IsReadyToLeave() const override;
    // Keeps the re-learned value only when both frame windows are behind schedule.
    void OnStageLeave() override;

  private:
    EstimatedAllowTimeQueue estimates_;
    float startAllowTime_;
    CalibratorLibs::EFPS_Detector& efpsDetector_;
    const CalibratorLibs::SystemInfo& systemInfo_;
};

class AdjustEfpsStage : public StageBase {
  public:
    AdjustEfpsStage(std::shared_ptr<LearningStage> learningStage,
                    CalibratorLibs::EFPS_Detector& efpsDetector,
                    const CalibratorLibs::SystemInfo& systemInfo);
    ~AdjustEfpsStage() override;

    void OnStageStart(float previousAllowTime) override;
    void Update(const PERF_SAMPLE* sample) override;
    void PostUpdate(const PREDICTION_DATA& prediction) override;
    bool IsReadyToLeave() const override { return false; }
    // Allow time = the learning stage's rounded mean.
    void OnStageLeave() override;

  private:
    void decideIfLeave();

    size_t MAX_ITER_FOR_ADJUST_EFPS = 6;
    size_t currentIterForAdjustEFPS_ = 0;
    const std::shared_ptr<LearningStage> learningStage_;
    CalibratorLibs::EFPS_Detector& efpsDetector_;
    const CalibratorLibs::SystemInfo& systemInfo_;
};

}  // namespace CalibratorStages
}  // namespace durazozavid
}  // namespace android
