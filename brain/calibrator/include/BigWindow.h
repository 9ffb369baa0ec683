// The main stage's two voting windows.
//
// MiddleWindow decides whether to speed up (lower the allow time by 0.5 ms): once more than one
// second of frames has gone by and the frame count fills whole sub-windows, it combines the mean
// frame length without the two shortest and two longest frames with a majority vote of the
// sub-windows. BigWindow decides whether to speed down (raise the allow time by its step) after a
// configurable number of middle-window decisions, when the mean frame length over that span is
// not long.
//
// Everything runs on the calibrator's update thread, except BigWindow's setting action.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "EFPS_Detector.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

struct VotesResult {
    uint32_t numberOfSpeedUpVotes = 0;  // of the vote that decided
    int32_t votesResult = 0;            // 1: speed up; 0: keep
};

// Mean of queue[first, last) (last == SIZE_MAX: the end), double sum, float result; NaN for an
// empty range.
float GetAverage(const std::deque<float>& queue, unsigned long first, unsigned long last);

class UnlimitSizeAverageWindowVoter {
  public:
    explicit UnlimitSizeAverageWindowVoter(unsigned long subWindowSize);

    // The render-thread run time is accepted and ignored.
    void Update(float frameLength_s, float renderThreadRuntime_s, float efps);
    bool IsReadyToVote() const;
    VotesResult Vote();
    void Reset();

  private:
    struct Count {
        size_t speedUp = 0;
        size_t unchange = 0;
    };
    Count voteAll(float margin) const;
    bool voteBySubWindow(unsigned long index, float margin) const;

    const size_t SUBWINDOW_SIZE;
    const float FIRST_VOTE_FPS_MARGIN = 0.2f;
    const float SECOND_VOTE_FPS_MARGIN = 0.5f;
    std::deque<float> queueOfFrameLength_;
    EFPS_Counter efpsCounter_;
};

class ExtremaRemovedAverager {
  public:
    void Update(float value) { arrayOfValues_.push_back(value); }
    // Sorts the values and averages all but the NUMBER_OF_EXTREMA smallest and largest; throws
    // std::out_of_range when that would leave nothing.
    float Average();
    std::string GetDebugInfo() const;
    void Reset() { arrayOfValues_.clear(); }

  private:
    std::vector<float> arrayOfValues_;
    const size_t NUMBER_OF_EXTREMA = 2;
};

class MiddleWindow {
  public:
    explicit MiddleWindow(unsigned long subWindowSize);

    void Update(float frameLength_s, float renderThreadRuntime_s, float efps);
    bool IsTimeToDecideIfSpeedUp() const;
    bool ShouldSpeedUp() const { return shouldSpeedUp_; }
    float GetRecommendStepSize() const { return shouldSpeedUp_ ? STEP_SIZE : 0.0f; }
    VotesResult GetSpeedUpVotes() const { return votesResult_; }
    void Reset();

  private:
    const float TIME_TO_DECIDE_IF_SPEED_UP_S = 1.0f;
    const float STEP_SIZE = 0.5f;
    UnlimitSizeAverageWindowVoter voter_;
    ExtremaRemovedAverager frameLengthAverager_;
    float accumulatedFrameLength_s_ = 0.0f;
    VotesResult votesResult_;
    bool shouldSpeedUp_ = false;
};

class BigWindow {
  public:
    // Registers "fsd", "big_win" and "bw" and reads the step-size property.
    BigWindow();
    // Withdraws this window's setting actions first.
    ~BigWindow();
    BigWindow(const BigWindow&) = delete;
    BigWindow& operator=(const BigWindow&) = delete;

    // A reset word restores the default of 1; a count above 0 becomes the target; 0 or a text
    // that does not parse raises std::invalid_argument and keeps the target.
    void SetMiddleWindowsToSpeedDown(const std::string& value);
    void Update(float frameLength_s);
    void NotifyWhenMiddleWindowReached(float efps);
    bool IsTimeToDecideIfSpeedDown() const;
    bool ShouldSpeedDown() const { return shouldSpeedDown_; }
    float GetRecommendStepSize() const { return shouldSpeedDown_ ? STEP_SIZE : 0.0f; }
    // Clears sums, counters and the decision; the user target stays.
    void Reset();

  private:
    const size_t NUMBER_OF_MIDDLE_WINDOWS_TO_DECIDE_IF_SPEED_DOWN = 1;
    float STEP_SIZE = 0.0f;
    float sumOfFrameLengths_s_ = 0.0f;
    size_t numberOfFrames_ = 0;
    size_t counterOfMiddleWindows_ = 0;
    std::shared_ptr<size_t> userSpecifiedNumberOfMiddleWindows_;
    bool shouldSpeedDown_ = false;
    mutable std::mutex mutex_;
};

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
