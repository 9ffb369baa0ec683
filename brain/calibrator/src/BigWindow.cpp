/*
 * Provides the windows the calibrator uses to decide whether to speed up or slow down.
 * UnlimitSizeAverageWindowVoter keeps every frame length until Reset, splits them into sub-windows
 * of SUBWINDOW_SIZE and lets each sub-window vote by comparing its average with the most frequent
 * EFPS. MiddleWindow feeds that voter and an ExtremaRemovedAverager. Once enough frame time has
 * built up on a sub-window boundary, it sets shouldSpeedUp_ only when the trimmed average and the
 * vote agree. BigWindow sums frame lengths across middle windows, is notified as each middle
 * window completes, and decides shouldSpeedDown_ after a default or user-set number of them;
 * callers reset it between rounds.
 */
#include "BigWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "CalibratorMath.h"
#include "CalibratorProperties.h"
#include "CalibratorUserSettingsCenter.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

using CalibratorSettings::IsResetCommand;
using CalibratorSettings::UserSettingsCenter;

namespace {
// Margin handed to IsLongFrame, both for the MiddleWindow trimmed-average check and for the
// BigWindow speed-down check.
constexpr float kDecisionFpsMargin = 0.2f;
#define VOTER_LOG "[Calibrator][UnlimitSizeAverageWindowVoter] "
}  // namespace

// Averages queue[first, last), and the maximum unsigned long as last means "to the end": first 2
// on a queue of 5 averages the last three items. The division is done in double.
float GetAverage(const std::deque<float>& queue, unsigned long first, unsigned long last) {
    if (last == std::numeric_limits<unsigned long>::max()) last = queue.size();
    return static_cast<float>(SumOf(queue, first, last) / static_cast<double>(last - first));
}

UnlimitSizeAverageWindowVoter::UnlimitSizeAverageWindowVoter(unsigned long subWindowSize)
    : SUBWINDOW_SIZE(subWindowSize) {}

void UnlimitSizeAverageWindowVoter::Update(float frameLength_s, float /*renderThreadRuntime_s*/,
                                           float efps) {
    queueOfFrameLength_.push_back(frameLength_s);
    efpsCounter_.Update(efps);
}

bool UnlimitSizeAverageWindowVoter::IsReadyToVote() const {
    // True each time the stored count is a whole multiple of SUBWINDOW_SIZE (with size 10, at 10,
    // 20, 30 frames) and never when the queue is empty.
    return !queueOfFrameLength_.empty() && queueOfFrameLength_.size() % SUBWINDOW_SIZE == 0;
}

bool UnlimitSizeAverageWindowVoter::voteBySubWindow(unsigned long index, float margin) const {
    const unsigned long first = index * SUBWINDOW_SIZE;
    // The final sub-window is clipped to the queue size: with size 10 and 25 frames, index 2
    // covers [20, 25).
    const unsigned long last =
        std::min<unsigned long>((index + 1) * SUBWINDOW_SIZE, queueOfFrameLength_.size());
    const float averagedFrameLength = GetAverage(queueOfFrameLength_, first, last);
    const float expectedFps = efpsCounter_.GetMostOccurredEFPS();
    const bool vote = IsLongFrame(averagedFrameLength, expectedFps, margin);
    AIS_LOGD(VOTER_LOG "\t\t\t voteBySubWindow():");
    AIS_LOGD(VOTER_LOG "\t\t\t\t averagedFrameLength = %f", averagedFrameLength);
    AIS_LOGD(VOTER_LOG "\t\t\t\t EXPECTED_FPS = %f", expectedFps);
    AIS_LOGD(VOTER_LOG "\t\t\t\t voteResult = %d", vote ? 1 : 0);
    return vote;
}

UnlimitSizeAverageWindowVoter::Count UnlimitSizeAverageWindowVoter::voteAll(float margin) const {
    // Rounds up, so a partial tail votes as its own sub-window: 25 frames with size 10 gives 3
    // sub-windows.
    const auto numberOfSubWindows = static_cast<unsigned long>(std::ceil(
        static_cast<float>(queueOfFrameLength_.size()) / static_cast<float>(SUBWINDOW_SIZE)));
    Count count;
    for (unsigned long index = 0; index < numberOfSubWindows; ++index) {
        if (voteBySubWindow(index, margin)) {
            ++count.speedUp;
        } else {
            ++count.unchange;
        }
    }
    AIS_LOGD(VOTER_LOG "\t\t\t numberOfSpeedUpVotes = %zu", count.speedUp);
    AIS_LOGD(VOTER_LOG "\t\t\t numberOfUnchangeVotes = %zu", count.unchange);
    return count;
}

VotesResult UnlimitSizeAverageWindowVoter::Vote() {
    AIS_LOGD(VOTER_LOG "\t PopSpeedUpVotes():");
    AIS_LOGD(VOTER_LOG "\t\t queueOfFrameLength = %s",
             ToString(queueOfFrameLength_, kDumpItemsPerLine).c_str());
    AIS_LOGD(VOTER_LOG "\t\t In NUMBER_OF_SUBWINDOWS = %zu",
             static_cast<size_t>(std::ceil(static_cast<float>(queueOfFrameLength_.size()) /
                                           static_cast<float>(SUBWINDOW_SIZE))));
    AIS_LOGD(VOTER_LOG "\t\t In the First Vote:");
    VotesResult result;
    const Count first = voteAll(FIRST_VOTE_FPS_MARGIN);
    // A clear majority decides with the first margin. Only a tie, which includes a queue with no
    // sub-windows, triggers a re-vote with the second margin.
    if (first.speedUp != first.unchange) {
        AIS_LOGD(VOTER_LOG "\t\t\t No Second Vote needed.");
        result.votesResult = first.speedUp > first.unchange ? 1 : 0;
        result.numberOfSpeedUpVotes = static_cast<uint32_t>(first.speedUp);
    } else {
        AIS_LOGD("\n" VOTER_LOG "\t\t In the Second Vote:");
        const Count second = voteAll(SECOND_VOTE_FPS_MARGIN);
        // Unlike the first vote, a tie here resolves to 1, so an empty queue yields a speed-up
        // result.
        result.votesResult = second.speedUp >= second.unchange ? 1 : 0;
        result.numberOfSpeedUpVotes = static_cast<uint32_t>(second.speedUp);
    }
    AIS_LOGD(VOTER_LOG "\t\t votesResult = %d", result.votesResult);
    return result;
}

void UnlimitSizeAverageWindowVoter::Reset() {
    queueOfFrameLength_.clear();
    efpsCounter_.Reset();
}

float ExtremaRemovedAverager::Average() {
    // Sorting in place lets the NUMBER_OF_EXTREMA smallest and largest values be skipped by index.
    // It also reorders the stored values.
    std::sort(arrayOfValues_.begin(), arrayOfValues_.end());
    const size_t n = arrayOfValues_.size();
    const size_t k = NUMBER_OF_EXTREMA;
    // At least 2k+1 values are needed. With k = 2 and 7 values, indices 2, 3 and 4 are summed and
    // divided by 3.
    if (n <= 2 * k) {
        throw std::out_of_range(
            std::string("\nError occur while ExtremaRemovedAverager::Average():\n") +
            "\t All of the elements will be removed, and not able to calculate average.\n" +
            "\t (Do you forget to call enough ExtremaRemovedAverager::Update()?)\n" + "\t Note:\n" +
            GetDebugInfo());
    }
    double sum = 0.0;
    for (size_t i = k; i < n - k; ++i) sum += arrayOfValues_[i];
    return static_cast<float>(sum / static_cast<double>(n - 2 * k));
}

std::string ExtremaRemovedAverager::GetDebugInfo() const {
    std::string text = "In ExtremaRemovedAverager:\n";
    text +=
        "\t NUMBER_OF_EXTREMA = " + ToString(static_cast<unsigned long>(NUMBER_OF_EXTREMA)) + "\n";
    text +=
        "\t arrayOfValues.size() = " + ToString(static_cast<unsigned long>(arrayOfValues_.size())) +
        "\n";
    text += "\t arrayOfValues = " + ToString(arrayOfValues_, kDumpItemsPerLine) + "\n";
    return text;
}

MiddleWindow::MiddleWindow(unsigned long subWindowSize) : voter_(subWindowSize) {}

bool MiddleWindow::IsTimeToDecideIfSpeedUp() const {
    // Needs both more than TIME_TO_DECIDE_IF_SPEED_UP_S seconds of frames and a voter that sits
    // exactly on a sub-window boundary.
    return accumulatedFrameLength_s_ > TIME_TO_DECIDE_IF_SPEED_UP_S && voter_.IsReadyToVote();
}

void MiddleWindow::Update(float frameLength_s, float renderThreadRuntime_s, float efps) {
    voter_.Update(frameLength_s, renderThreadRuntime_s, efps);
    frameLengthAverager_.Update(frameLength_s);
    accumulatedFrameLength_s_ += frameLength_s;
    // The accumulated time is cleared only in Reset, so once past the threshold a decision is
    // taken at every later sub-window boundary.
    if (!IsTimeToDecideIfSpeedUp()) return;

    float averagedFrameLengths;
    // With too few frames, Average throws. The error is caught and the average becomes NaN, which
    // is then given to IsLongFrame.
    try {
        averagedFrameLengths = frameLengthAverager_.Average();
    } catch (const std::out_of_range& error) {
        AIS_LOGD("[MiddleWindow][ExtremaRemovedAverager] %s", error.what());
        averagedFrameLengths = std::numeric_limits<float>::quiet_NaN();
    }
    const bool doesManyFramesSuggestToSpeedUp =
        IsLongFrame(averagedFrameLengths, efps, kDecisionFpsMargin);
    votesResult_ = voter_.Vote();
    // Speeding up needs both the trimmed average and the sub-window vote to agree.
    shouldSpeedUp_ = doesManyFramesSuggestToSpeedUp && votesResult_.votesResult == 1;
    AIS_LOGD("[Calibrator][MiddleWindow] ShouldSpeedUp = %d", shouldSpeedUp_ ? 1 : 0);
    AIS_LOGD("[Calibrator][MiddleWindow] \t frameLengthAverager:\n");
    AIS_LOGD("[Calibrator][MiddleWindow] %s", frameLengthAverager_.GetDebugInfo().c_str());
    AIS_LOGD("[Calibrator][MiddleWindow] \t averagedFrameLengths = %f", averagedFrameLengths);
    AIS_LOGD("[Calibrator][MiddleWindow] \t doesManyFramesSuggestToSpeedUp %d",
             doesManyFramesSuggestToSpeedUp ? 1 : 0);
}

// Clears everything the decision depends on, so the next decision again waits for the full time
// threshold.
void MiddleWindow::Reset() {
    shouldSpeedUp_ = false;
    accumulatedFrameLength_s_ = 0.0f;
    voter_.Reset();
    votesResult_ = VotesResult();
    frameLengthAverager_.Reset();
}

BigWindow::BigWindow() {
    // Registered without holding mutex_: the action runs under the centre's lock and then takes
    // mutex_, so mutex_ must never be held while the centre's lock is taken.
    for (const char* alias : {"fsd", "big_win", "bw"}) {
        // All three aliases share one action. Registering them with this as owner lets the
        // destructor withdraw all of them in one call.
        UserSettingsCenter::GetInstance()->RegisterUserSetting(
            alias, [this](const std::string& value) { SetMiddleWindowsToSpeedDown(value); }, this);
    }
    STEP_SIZE = ReadFloatProperty(kBigWindowStepProperty);
    AIS_LOGI("[Calibrator][BigWindow]\t Set STEP_SIZE to %f", STEP_SIZE);
}

BigWindow::~BigWindow() {
    // Withdrawn here so that no registered action keeps calling into this window after it is gone.
    UserSettingsCenter::GetInstance()->WithdrawUserSettings(this);
}

void BigWindow::SetMiddleWindowsToSpeedDown(const std::string& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A reset command drops the user value and returns to
    // NUMBER_OF_MIDDLE_WINDOWS_TO_DECIDE_IF_SPEED_DOWN.
    if (IsResetCommand(value)) {
        userSpecifiedNumberOfMiddleWindows_.reset();
        AIS_LOGD("[Calibrator][BigWindow]\t Reset NUMBER_OF_WINDOWS_TO_DECIDE_IF_SPEED_DOWN.\n");
        return;
    }
    size_t target = 0;
    ConvertStringToValue(value, target);
    // Zero is rejected by throwing before the assignment, so any earlier user value stays in
    // place.
    if (target == 0) {
        throw std::invalid_argument(
            std::string("\nError occur while Calibrator::SetWindowsToSpeedDown():\n") +
            "Invalid target NUMBER_OF_MIDDLE_WINDOWS_TO_DECIDE_IF_SPEED_DOWN:\n" +
            "\t The target value should > 0,\n" +
            "\t However:" + "\t\t targetFramesToSpeedDown = '" +
            ToString(static_cast<unsigned long>(target)) + "'\n");
    }
    // Held through a shared_ptr so that an empty pointer means no user value is set.
    userSpecifiedNumberOfMiddleWindows_ = std::make_shared<size_t>(target);
    AIS_LOGD(
        "[Calibrator][BigWindow]\t Set NUMBER_OF_MIDDLE_WINDOWS_TO_DECIDE_IF_SPEED_DOWN to %zu",
        target);
}

void BigWindow::Update(float frameLength_s) {
    sumOfFrameLengths_s_ += frameLength_s;
    ++numberOfFrames_;
}

// Counts one completed middle window and then decides. From the notify that reaches the target
// onward, shouldSpeedDown_ is true when the average over all frames since Reset is not long for
// efps.
void BigWindow::NotifyWhenMiddleWindowReached(float efps) {
    ++counterOfMiddleWindows_;
    if (IsTimeToDecideIfSpeedDown()) {
        // Average over every frame since the last Reset: 3.0 s over 180 frames gives about 0.0167
        // s.
        const float averagedFrameLength =
            sumOfFrameLengths_s_ / static_cast<float>(numberOfFrames_);
        shouldSpeedDown_ = !IsLongFrame(averagedFrameLength, efps, kDecisionFpsMargin);
        AIS_LOGD("[Calibrator][BigWindow] IsTimeToDecideIfSpeedDown = True");
        AIS_LOGD("[Calibrator][BigWindow] \t averagedFrameLength = %f", averagedFrameLength);
        AIS_LOGD("]Calibrator][BigWindow] ShouldSpeedDown = %d", shouldSpeedDown_ ? 1 : 0);
    } else {
        shouldSpeedDown_ = false;
        AIS_LOGD("[Calibrator][BigWindow] IsTimeToDecideIfSpeedDown = False");
    }
}

// Takes mutex_ because the user target can be changed concurrently through
// SetMiddleWindowsToSpeedDown.
bool BigWindow::IsTimeToDecideIfSpeedDown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const size_t target = userSpecifiedNumberOfMiddleWindows_
                              ? *userSpecifiedNumberOfMiddleWindows_
                              : NUMBER_OF_MIDDLE_WINDOWS_TO_DECIDE_IF_SPEED_DOWN;
    // Overshooting the default target is only logged, not corrected, and a user-set target is not
    // checked this way.
    if (!userSpecifiedNumberOfMiddleWindows_ &&
        counterOfMiddleWindows_ > NUMBER_OF_MIDDLE_WINDOWS_TO_DECIDE_IF_SPEED_DOWN) {
        AIS_LOGE("%s",
                 (std::string("\nError occur while BigWindow::IsTimeToDecideIfSpeedDown():\n") +
                  "The counterOfMiddleWindows should " +
                  "<= NUMBER_OF_MIDDLE_WINDOWS_TO_DECIDE_IF_SPEED_DOWN.\n" + "However:\n" +
                  "\t counterOfMiddleWindows = " +
                  ToString(static_cast<unsigned long>(counterOfMiddleWindows_)) + "\n" +
                  "\t NUMBER_OF_MIDDLE_WINDOWS_TO_DECIDE_IF_SPEED_DOWN = " +
                  ToString(static_cast<unsigned long>(
                      NUMBER_OF_MIDDLE_WINDOWS_TO_DECIDE_IF_SPEED_DOWN)) +
                  "\n" + "Do you call multiple 'BigWindow::NotifyWhenMiddleWindowReached()'?\n" +
                  "or, Do you forget to call 'BigWindow::Reset()'?\n")
                     .c_str());
    }
    // With target 3, this turns true at the third notify and stays true until Reset.
    return counterOfMiddleWindows_ >= target;
}

// Leaves the user-set target in place; only the per-round counters and the decision are cleared.
void BigWindow::Reset() {
    shouldSpeedDown_ = false;
    sumOfFrameLengths_s_ = 0.0f;
    numberOfFrames_ = 0;
    counterOfMiddleWindows_ = 0;
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
