/*
 * Flags samples whose long frame has no CPU-side cause. Update reads each SystemInfo sample and
 * marks the frame long when it exceeds one EFPS period plus 8 ms. It also keeps two windows,
 * control-thread run times and render-thread instruction counts, where a value above mean plus two
 * deviations counts as large. IsNormalDatum accepts a sample that passes the range checks and is
 * either not long or explained by a large run time or instruction count. The verdicts and
 * GetDebugInfo describe the sample of the latest Update.
 */
#include "AbnormalDetector.h"

#include <cmath>
#include <limits>

#include "CalibratorMath.h"
#include "StringHelpers.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

namespace {

constexpr double kLongFrameTolerance_s = 0.008;
constexpr float kLongestValidFrame_s = 5.0f;
constexpr float kLongestRuntimeWithoutFrame_s = 10.0f;

float meanOf(const std::deque<float>& values) {
    return static_cast<float>(SumOf(values) / static_cast<double>(values.size()));
}

// Mean + 2 deviations: the largest value that does not stand out.
float upperBandOf(const std::deque<float>& values) {
    return meanOf(values) + 2.0f * CalculateStandardDeviation(values);
}

}  // namespace

// Population deviation (divides by the count); each squared difference is added in double and
// rounded back to float at every step. An empty deque gives 0 / 0, so NaN.
float CalculateStandardDeviation(const std::deque<float>& values) {
    const float mean = meanOf(values);
    float accumulator = 0.0f;
    for (float v : values) {
        const float difference = v - mean;
        accumulator = static_cast<float>(static_cast<double>(accumulator) +
                                         static_cast<double>(difference) * difference);
    }
    return std::sqrt(accumulator / static_cast<float>(values.size()));
}

AbnormalDetector::AbnormalDetector(unsigned long windowSize)
    : WINDOW_SIZE(windowSize), frameLength_(std::numeric_limits<float>::quiet_NaN()) {}

// Returns whether `value` is large. It is never large while the window is still filling: the value
// is stored and false returned.
bool AbnormalDetector::judgeAndKeep(std::deque<float>& queue, float value) const {
    if (queue.size() < WINDOW_SIZE) {
        queue.push_back(value);
        return false;
    }
    const bool isLarge = value > upperBandOf(queue);
    // A large value is not stored, so an outlier never widens the band it is judged against.
    if (!isLarge) {
        queue.push_back(value);
        while (queue.size() > WINDOW_SIZE) queue.pop_front();
    }
    return isLarge;
}

void AbnormalDetector::Update(const SystemInfo& info) {
    efps_ = static_cast<float>(info.GetEFPS());
    renderThreadRuntime_ = info.GetRenderThreadRuntime_s();
    currentMaxRuntime_s_ = info.GetMaxRuntime_s();
    frameLength_ = info.GetFrameLength_s();
    // Example at 60 EFPS: 1/60 + 0.008 ≈ 0.0247 s, so a 25 ms frame is long and a 24 ms one is
    // not. An EFPS of 0 makes the period infinite, so no frame is long.
    isLongFrame_ = static_cast<double>(1.0f / efps_) + kLongFrameTolerance_s <
                   static_cast<double>(frameLength_);

    float controlRuntime = info.GetControlThreadRuntime_s();
    // SystemInfo::Reset leaves the run times at -1; the largest run time stands in for the control
    // thread then.
    if (controlRuntime < 0.0f) controlRuntime = info.GetMaxRuntime_s();
    isControlThreadRuntimeLarge_ = judgeAndKeep(queueOfControlThreadRuntimes_, controlRuntime);

    currentInstruction_ = info.GetRenderThreadInstruction();
    // Rejects zero, negative and NaN counts; the instruction window and its verdict stay as they
    // were.
    if (!(currentInstruction_ > 0.0f)) return;
    const bool wasFull = queueOfRenderThreadInstructions_.size() >= WINDOW_SIZE;
    const bool isLarge = judgeAndKeep(queueOfRenderThreadInstructions_, currentInstruction_);
    // The verdict changes only when the count was judged against a full window; while the window
    // fills, the previous verdict stays.
    if (wasFull) isRenderInstructionLarge_ = isLarge;
}

bool AbnormalDetector::isValidDatum(bool shouldExamineRuntime_) const {
    if (!(efps_ > 0.0f)) return false;
    // Frame length is NaN only from the constructor, before the first Update; the run time is then
    // bounded by 10 s instead of the frame.
    if (std::isnan(frameLength_)) {
        if (!shouldExamineRuntime_) return true;
        return renderThreadRuntime_ > 0.0f && renderThreadRuntime_ < kLongestRuntimeWithoutFrame_s;
    }
    if (!(frameLength_ > 0.0f && frameLength_ < kLongestValidFrame_s)) return false;
    if (!shouldExamineRuntime_) return true;
    // A render run time may reach up to, but not including, twice the frame, e.g. under 40 ms for
    // a 20 ms frame.
    return renderThreadRuntime_ > 0.0f && renderThreadRuntime_ < 2.0f * frameLength_;
}

bool AbnormalDetector::isCpuBound() const {
    // Without a full pair of windows or a usable frame and instruction count, the sample counts as
    // CPU bound, so a long frame is not rejected.
    if (!(currentInstruction_ > 0.0f) || !(frameLength_ > 0.0f) ||
        queueOfControlThreadRuntimes_.size() < WINDOW_SIZE ||
        queueOfRenderThreadInstructions_.size() < WINDOW_SIZE) {
        return true;
    }
    return isRenderInstructionLarge_ || isControlThreadRuntimeLarge_;
}

bool AbnormalDetector::IsNormalDatum(bool shouldExamineRuntime_) const {
    return isValidDatum(shouldExamineRuntime_) && (!isLongFrame_ || isCpuBound());
}

std::string AbnormalDetector::GetDebugInfo() const {
    const float controlMean = meanOf(queueOfControlThreadRuntimes_);
    const float controlDev = CalculateStandardDeviation(queueOfControlThreadRuntimes_);
    const float instructionMean = meanOf(queueOfRenderThreadInstructions_);
    const float instructionDev = CalculateStandardDeviation(queueOfRenderThreadInstructions_);
    std::string text = "In AbnormalDetector:\n";
    text +=
        "\t IsNormalDatum(shouldExamineRuntime_=true) = " + ToString(IsNormalDatum(true)) + "\n";
    text += "\t isValidDatum(shouldExamineRuntime_=true) = " + ToString(isValidDatum(true)) + "\n";
    text +=
        "\t isValidDatum(shouldExamineRuntime_=false) = " + ToString(isValidDatum(false)) + "\n";
    text += "\t isLongFrame = " + ToString(isLongFrame_) + "\n";
    text += "\t isCpuBound() = " + ToString(isCpuBound()) + "\n";
    text += "\t\t EFPS = " + ToString(efps_) + "\n";
    text += "\t\t frameLength = " + ToString(frameLength_) + "\n";
    text += "\t\t RenderThreadRuntime = " + ToString(renderThreadRuntime_) + "\n";
    text += "\t\t isFrameLengthVeryLong = " + ToString(isLongFrame_) + "\n";
    text += "\t\t\t\t Max tolerence frameLength = " +
            ToString(1.0 / static_cast<double>(efps_) + kLongFrameTolerance_s) + "\n";
    text += "\t\t isControlThreadRuntimeLarge = " + ToString(isControlThreadRuntimeLarge_) + "\n";
    text += "\t\t\t currentMaxRuntime_s = " + ToString(currentMaxRuntime_s_) + "\n";
    text +=
        "\t\t\t max(controlThreadRuntime) = " + ToString(controlMean + 2.0f * controlDev) + "\n";
    text += "\t\t\t\t mean(controlThreadRuntime) = " + ToString(controlMean) + "\n";
    text += "\t\t\t\t dev(controlThreadRuntime) = " + ToString(controlDev) + "\n";
    text += "\t\t isRenderInstructionLarge = " + ToString(isRenderInstructionLarge_) + "\n";
    text += "\t\t\t currentInstruction = " + ToString(currentInstruction_) + "\n";
    text +=
        "\t\t\t max(instructions) = " + ToString(instructionMean + 2.0f * instructionDev) + "\n";
    text += "\t\t\t\t mean(instructions) = " + ToString(instructionMean) + "\n";
    text += "\t\t\t\t dev(instructions) = " + ToString(instructionDev) + "\n";
    // A NaN mean or deviation prints the whole instruction window so the bad entries can be seen.
    if (std::isnan(instructionMean) || std::isnan(instructionDev)) {
        text += "\t\t\t queueOfRenderThreadInstructions = \n" +
                ToString(queueOfRenderThreadInstructions_, kDumpItemsPerLine);
    }
    return text;
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
