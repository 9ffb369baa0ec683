// The effective frame rate (EFPS) counter and the detector that judges, per sample, whether the
// measured frame rate is stable around the EFPS and whether the EFPS is nearly unstable.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "FrameInfoCenter.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

// A histogram of whole frame rates.
class EFPS_Counter {
  public:
    // Counts `efps` truncated toward zero.
    void Update(float efps);
    // The rate counted most often, the smallest on a tie; 60 (with two error lines) when empty.
    float GetMostOccurredEFPS() const;
    void Reset() { occurrences_.clear(); }

  private:
    std::map<int, unsigned long> occurrences_;
};

class EFPS_Detector {
  public:
    EFPS_Detector();

    // One sample: the frame length, the EFPS and the current OFPS (whole numbers as floats),
    // whether the frame rate is compressed for heat and the multi-thread verdict.
    void Update(float frameLength_s, float efps, float ofps, bool isCompressingFps,
                bool isMultiThread);
    bool IsStable() const { return isStable_; }
    bool IsNearlyUnstable() const { return isNearlyUnstable_; }
    bool IsReadyToJudge() const { return !queueOfFPS_.empty(); }
    int32_t GetEncryptedInfo() const { return encryptedInfo_; }
    // Empties the frame window and the rate history; rates, flags and info stay.
    void Reset();
    std::string GetDebugInfo() const;

  private:
    void initUserSettings();
    bool detectIfStable();
    bool detectIfNearlyUnstable() const;
    float thresholdInForce() const;

    size_t NUMBER_OF_FRAMES_TO_CALCULATE_FPS = 6;
    const size_t FPS_HISTORY_CAPACITY = 5;
    float SINGLE_THREAD_UNSTABLE_FPS_THRESHOLD = 2.0f;
    float MULTI_THREAD_UNSTABLE_FPS_THRESHOLD = 6.0f;
    float NEARLY_UNSTABLE_FPS_THRESHOLD = 9999.0f;
    std::shared_ptr<FixedLengthFrameLengthsQueue> frameLengthRingBuffer_;
    std::deque<float> queueOfFPS_;
    int32_t encryptedInfo_ = 0;
    int32_t previousOFPS_ = 0;
    int32_t currentOFPS_ = 0;
    int32_t previousEFPS_ = 0;
    int32_t currentEFPS_ = 0;
    bool isMultiThread_ = false;
    bool isStable_ = true;
    bool isNearlyUnstable_ = false;
    bool isCompressing_ = false;
};

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
