// Windows that decide frame by frame whether the allow time must move at once:
//
// - HyperSpeedUpWindow (hyper-speed-up stage): while the short-term frame window is behind
//   schedule with a long last frame, a growing step (0.5 ms, then 1.0 ms).
// - EmergentSpeedUpWindowWhenSceneChanged (main stage): long frames while the render thread does
//   clearly less work and the control thread clearly more than in the previous span: 0.2 ms.
// - EmergentSpeedUpWindowWhenFrameLengthLong (main stage): a long last frame behind schedule:
//   0.1, 0.2 or 0.3 ms by how far behind.
// - EmergentRecoverWindow (main stage): after an emergent speed-up, moves the allow time back
//   towards the last middle-window value once the short window is ahead again.
// - EmergentSpeedDownWindow (main stage): a small raise while the short window is ahead and the
//   newest frame is not long.
//
// All run on the calibrator's update thread and read the FrameInfoCenter, which locks itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "EFPS_Detector.h"
#include "FrameInfoCenter.h"
#include "SystemInfo.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

class HyperSpeedUpWindow {
  public:
    // Follows the FrameInfoCenter's short-term analyzer.
    HyperSpeedUpWindow();
    // Follows the given analyzer.
    explicit HyperSpeedUpWindow(std::shared_ptr<FrameLengthsQueue> analyzer);

    void Update(const SystemInfo& info);
    bool ShouldSpeedUp() const;
    float GetRecommendStepSize() const;
    bool IsFinished() const;
    // The analyzer's code modulo 100000, times 1000 (signed).
    int32_t GetEncryptedInfo() const;
    void Reset() { stepSizeIndex_ = 0; }

  private:
    std::shared_ptr<FrameLengthsQueue> frameLengthRingBuffer_;
    const std::vector<float> RECOMMENDED_STEP_SIZES = {0.0f, 0.5f, 1.0f};
    size_t stepSizeIndex_ = 0;
};

class EmergentSpeedUpWindowWhenSceneChanged {
  public:
    explicit EmergentSpeedUpWindowWhenSceneChanged(unsigned long windowSize);

    void Update(const SystemInfo& info);
    bool ShouldEmergentSpeedUp() const { return shouldEmergentSpeedUp_; }
    float GetRecommendStepSize() const { return shouldEmergentSpeedUp_ ? STEP_SIZE : 0.0f; }
    // Closes the span: its samples become the previous-span statistics.
    void Reset();

  private:
    bool determineIfRenderThreadIsInconsistentWithControlThread() const;

    const size_t WINDOW_SIZE;
    const float STEP_SIZE = 0.2f;
    EFPS_Counter efpsCounter_;
    std::vector<float> frameLengths_;
    std::vector<float> controlThreadRuntimes_s_;
    std::vector<float> renderThreadInstructions_;
    float meanOfPreviousRenderThreadInstructions_ = -1.0f;
    float devOfPreviousRenderThreadInstructions_ = -1.0f;
    float meanOfPreviousControlThreadRuntimes_s_ = -1.0f;
    float devOfPreviousControlThreadRuntimes_s_ = -1.0f;
    bool shouldEmergentSpeedUp_ = false;
};

class EmergentSpeedUpWindowWhenFrameLengthLong {
  public:
    explicit EmergentSpeedUpWindowWhenFrameLengthLong(unsigned long windowSize);

    void Update(const SystemInfo& info);
    bool ShouldEmergentSpeedUp() const { return shouldEmergentSpeedUp_; }
    float GetRecommendStepSize() const;
    void Reset();

  private:
    bool isTimeToSpeedUp() const;

    const float STEP_SIZES[3] = {0.1f, 0.2f, 0.3f};
    float currentEFPS_;
    bool shouldEmergentSpeedUp_ = false;
};

class EmergentRecoverWindow {
  public:
    explicit EmergentRecoverWindow(unsigned long windowSize);

    // Remembers `allowTime` as the target unless a target is stored already.
    void NotifyWhenEmergentSpeedUp(float allowTime);
    void Update(const SystemInfo& info);
    bool ShouldRecover() const { return shouldRecover_; }
    // The allow time to move to; without a decision or target it logs an error and returns
    // `currentAllowTime`.
    float GetAllowTimeToRecover(float currentAllowTime);
    void Reset();

  private:
    const float QUOTA_THRESHOLD = 0.001f;
    float targetAllowTimeToRecover_;
    bool isSpeedUpNotified_ = false;
    bool shouldRecover_ = false;
};

class EmergentSpeedDownWindow {
  public:
    // Reads the two step-size properties.
    explicit EmergentSpeedDownWindow(unsigned long windowSize);

    void Update(const SystemInfo& info);
    bool ShouldEmergentSpeedDown() const { return speedDownType_ < 0; }
    float GetRecommendStepSize() const;
    void Reset() { speedDownType_ = 0; }

  private:
    void decideSpeedDownType();

    const float QUOTA_THRESHOLD = 0.001f;
    float STEP_SIZE_LEVEL_1 = 0.02f;
    float STEP_SIZE_LEVEL_2 = 0.05f;
    int32_t speedDownType_ = 0;
};

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
