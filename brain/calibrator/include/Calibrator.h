// The per-app frame-rate calibrator: turns each frame's measurements into the allow time, the
// per-frame time budget in milliseconds that the selector must fit.
//
// A brain calls it once per sample on its worker thread, in this order:
//   1. PreUpdate(sample) during the warm-up (the predictor cannot predict yet), Update(sample)
//      from then on;
//   2. when frequencies are selected: GetAllowTime(), the selector's update with that value,
//      then SetInfoTo(prediction) and PostUpdate(prediction).
// OnPause() comes from the thread that handles the pause; the setting actions from the settings
// thread through the settings centre.
//
// Locks: the calibrator mutex (recursive) before the settings centre's, and before the
// user-setting mutex; setting actions take the centre's lock and then only the user-setting
// mutex, never the calibrator mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "AbnormalDetector.h"
#include "CalibratorStageBase.h"
#include "CalibratorStages.h"
#include "CpuManager.h"
#include "EFPS_Detector.h"
#include "MultiThreadDetector.h"
#include "PerfRecords.h"
#include "SelectorOps.h"
#include "SystemInfo.h"

namespace android {
namespace durazozavid {

class Calibrator {
  public:
    // `selector` belongs to the same brain and must outlive the calibrator. Resets the shared
    // FrameInfoCenter and registers the calibrator's and its parts' settings.
    explicit Calibrator(ISelectorOps& selector);
    // Withdraws every setting action of the calibrator and its parts first.
    ~Calibrator();
    Calibrator(const Calibrator&) = delete;
    Calibrator& operator=(const Calibrator&) = delete;

    // Measures the sample and feeds the current stage; never switches stages.
    void PreUpdate(const PERF_SAMPLE* sample);
    // Measures the sample; a normal sample steers the current stage and may switch stages, an
    // abnormal one is counted.
    void Update(const PERF_SAMPLE* sample);
    // The user-fixed allow time when set (unclamped), else the current stage's allow time
    // clamped to [1, min(50, 1000 / EFPS)]; NaN while the stage has none.
    float GetAllowTime();
    // Writes the status codes, the EFPS and the multi-thread verdict into `prediction`.
    void SetInfoTo(PREDICTION_DATA& prediction);
    void PostUpdate(const PREDICTION_DATA& prediction);
    // Releases the CPU core settings, resets the frame measurements and makes the adjusting
    // stage current.
    void OnPause();

    // Setting actions. A reset word unsets; otherwise a number (allow time >= 1.0 ms; DDR mode
    // >= 0), else an error is raised and nothing changes.
    void SetAllowTime(const std::string& value);
    void SetDdrModeWhenCompressingFPS(const std::string& value);

    // For the service's status and the tests: the current stage and the last frame's status.
    std::string GetCurrentStageName() const;
    int32_t GetInfoSum() const;

  private:
    void measure(const PERF_SAMPLE* sample, bool logFrameLength);
    void initDictionaryOfUserSettingActions();
    void initStages();
    void SwitchToOtherStage();
    void updateDdrMode();
    void addCurrentStageInfo();

    const unsigned long windowSize_ = 4;
    CalibratorStages::StageUpdater stageUpdater_;
    std::shared_ptr<CalibratorStages::LearningStage> learningStage_;
    std::shared_ptr<CalibratorStages::HyperSpeedUpStage> hyperSpeedUpStage_;
    std::shared_ptr<CalibratorStages::MainStage> mainStage_;
    std::shared_ptr<CalibratorStages::SemiLearningStage> semiLearningStage_;
    std::shared_ptr<CalibratorStages::AdjustEfpsStage> adjustEfpsStage_;
    ISelectorOps& selector_;
    CalibratorLibs::SystemInfo systemInfo_;
    CalibratorLibs::AbnormalDetector abnormalDetector_;
    CalibratorLibs::MultiThreadDetector multiThreadDetector_;
    CalibratorLibs::EFPS_Detector efpsDetector_;
    CalibratorLibs::CpuManager cpuManager_;
    std::atomic<int32_t> ddrModeWhenCompressingFPS_{-1};
    uint32_t abnormalSampleCounter_ = 0;
    int32_t infoSum_ = 0;
    bool isStarted_ = false;
    mutable std::recursive_mutex mutex_;
    std::mutex userSettingMutex_;
    float userSpecifiedAllowTime_;
};

}  // namespace durazozavid
}  // namespace android
