// Tells the calibrator whether the newest sample may steer the allow time. A sample is rejected
// when its values are implausible (no frame rate, a frame length outside 0 to 5 s), or when its
// frame is longer than one period plus 8 ms while neither the render thread's instructions nor
// the control thread's run time stands out from the last WINDOW_SIZE accepted samples: such a
// frame is not explained by the app's own CPU work.
//
// Runs on the calibrator's update thread only; no lock.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "SystemInfo.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

// Population standard deviation (float mean and accumulator, single-precision root); NaN for an
// empty queue.
float CalculateStandardDeviation(const std::deque<float>& values);

class AbnormalDetector {
  public:
    explicit AbnormalDetector(unsigned long windowSize);

    void Update(const SystemInfo& info);
    bool IsNormalDatum(bool shouldExamineRuntime_) const;
    std::string GetDebugInfo() const;

  private:
    bool isValidDatum(bool shouldExamineRuntime_) const;
    bool isCpuBound() const;
    // Judges `value` against the full queue and keeps it unless it stands out.
    bool judgeAndKeep(std::deque<float>& queue, float value) const;

    const size_t WINDOW_SIZE;
    std::deque<float> queueOfControlThreadRuntimes_;
    std::deque<float> queueOfRenderThreadInstructions_;
    float efps_ = -1.0f;
    float frameLength_;
    float currentMaxRuntime_s_ = -1.0f;
    float renderThreadRuntime_ = -1.0f;
    float currentInstruction_ = -1.0f;
    bool isLongFrame_ = false;
    bool isControlThreadRuntimeLarge_ = false;
    bool isRenderInstructionLarge_ = false;
};

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
