/*
 * Judges whether the measured frame rate keeps up with the efps value passed to Update, and
 * provides a vote counter for EFPS values. Each Update feeds the frame length into a fixed-size
 * ring buffer. Once the buffer is full, its mean frame length becomes a measured FPS, which is
 * appended to a bounded history. A change of EFPS clears both the buffer and the history, so
 * stability is judged only on samples taken at the current EFPS. Update then sets the stable and
 * nearly-unstable flags and an encoded integer recording the reason. The thresholds and the
 * ring-buffer length come from properties read by initUserSettings in the constructor.
 */
#include "EFPS_Detector.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "CalibratorMath.h"
#include "CalibratorProperties.h"
#include "StringHelpers.h"
#include "Utils.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

namespace {

// Returned by GetMostOccurredEFPS when no most-frequent key can be obtained.
constexpr float kFallbackEFPS = 60.0f;

// Reads a positive float threshold; a refused text keeps `field` and is logged.
void readThreshold(const CalibratorProperty& property, const char* name, float& field) {
    const std::string text = ReadPropertyText(property);
    // std::atof yields 0 for text that is not a number, so empty, non-numeric, zero and negative
    // texts all take the else branch and keep the default.
    const float value = static_cast<float>(std::atof(text.c_str()));
    if (value > 0.0f) {
        field = value;
        AIS_LOGI("[EFPS_Detector]\t Set %s to %f", name, field);
    } else {
        AIS_LOGE("[EFPS_Detector]\t Failed to Set %s to target: '%s'", name, text.c_str());
    }
}

}  // namespace

void EFPS_Counter::Update(float efps) {
    // Each call adds one vote under the converted int32 key; entries are only ever added here,
    // never removed.
    ++occurrences_[TruncateToInt32(efps)];
}

float EFPS_Counter::GetMostOccurredEFPS() const {
    try {
        // If the lookup throws std::out_of_range, the map is dumped to the log and the fixed
        // fallback is returned instead of letting the exception escape.
        return static_cast<float>(GetKeyOfMaxValue(occurrences_));
    } catch (const std::out_of_range&) {
        AIS_LOGE("[EFPS_Counter] Failed to get a reasonable EFPS...");
        AIS_LOGE("[EFPS_Counter] map_from_EFPS_to_occurrences = %s",
                 ToString(occurrences_, kDumpItemsPerLine).c_str());
        return kFallbackEFPS;
    }
}

EFPS_Detector::EFPS_Detector() {
    // Settings are read first because the ring buffer below is sized from
    // NUMBER_OF_FRAMES_TO_CALCULATE_FPS, which initUserSettings may overwrite.
    initUserSettings();
    frameLengthRingBuffer_ =
        std::make_shared<FixedLengthFrameLengthsQueue>(NUMBER_OF_FRAMES_TO_CALCULATE_FPS);
}

void EFPS_Detector::initUserSettings() {
    readThreshold(kEfpsThresholdStProperty, "SINGLE_THREAD_UNSTABLE_FPS_THRESHOLD",
                  SINGLE_THREAD_UNSTABLE_FPS_THRESHOLD);
    readThreshold(kEfpsThresholdMtProperty, "MULTI_THREAD_UNSTABLE_FPS_THRESHOLD",
                  MULTI_THREAD_UNSTABLE_FPS_THRESHOLD);
    readThreshold(kEfpsSwiftLiftProperty, "NEARLY_UNSTABLE_FPS_THRESHOLD",
                  NEARLY_UNSTABLE_FPS_THRESHOLD);
    const std::string text = ReadPropertyText(kEfpsSmallWindowProperty);
    // std::atoi gives 0 for non-numeric text, so only a window of at least one frame replaces the
    // default.
    const int frames = std::atoi(text.c_str());
    if (frames >= 1) {
        NUMBER_OF_FRAMES_TO_CALCULATE_FPS = static_cast<size_t>(frames);
        AIS_LOGI("[EFPS_Detector]\t Set NUMBER_OF_FRAMES_TO_CALCULATE_FPS to %zu",
                 NUMBER_OF_FRAMES_TO_CALCULATE_FPS);
    } else {
        AIS_LOGE(
            "[EFPS_Detector]\t Failed to Set NUMBER_OF_FRAMES_TO_CALCULATE_FPS to target: "
            "'%s'",
            text.c_str());
    }
}

void EFPS_Detector::Update(float frameLength_s, float efps, float ofps, bool isCompressingFps,
                           bool isMultiThread) {
    // Cleared on every call so a stale code never survives; detectIfStable writes the new one on
    // most paths.
    encryptedInfo_ = 0;
    isMultiThread_ = isMultiThread;
    const int32_t newEFPS = TruncateToInt32(efps);

    frameLengthRingBuffer_->Update(frameLength_s, newEFPS);
    if (frameLengthRingBuffer_->IsReady()) {
        // Measured FPS is the reciprocal of the mean frame length, e.g. a mean of 0.0175 s gives
        // about 57.1. The history then drops its oldest values beyond FPS_HISTORY_CAPACITY.
        queueOfFPS_.push_back(1.0f / frameLengthRingBuffer_->CalculateAveragedFrameLength_s());
        while (queueOfFPS_.size() > FPS_HISTORY_CAPACITY) queueOfFPS_.pop_front();
    }

    previousEFPS_ = currentEFPS_;
    currentEFPS_ = newEFPS;
    previousOFPS_ = currentOFPS_;
    currentOFPS_ = TruncateToInt32(ofps);
    isCompressing_ = isCompressingFps;

    // An EFPS change empties the ring buffer and the FPS history, including any value pushed above
    // in this same call, so later comparisons use only frames at the new EFPS.
    if (previousEFPS_ != currentEFPS_) Reset();

    // Runs after Reset, so on an EFPS change it reports reason 1 against an emptied history.
    isStable_ = detectIfStable();
    isNearlyUnstable_ = detectIfNearlyUnstable();
}

void EFPS_Detector::Reset() {
    frameLengthRingBuffer_->Reset();
    queueOfFPS_.clear();
}

float EFPS_Detector::thresholdInForce() const {
    // Multi-threaded frames use their own threshold; isMultiThread_ is refreshed at the top of
    // every Update.
    return isMultiThread_ ? MULTI_THREAD_UNSTABLE_FPS_THRESHOLD
                          : SINGLE_THREAD_UNSTABLE_FPS_THRESHOLD;
}

bool EFPS_Detector::detectIfStable() {
    // While compressing, the frame is always reported stable and encryptedInfo_ stays 0.
    if (isCompressing_) {
        AIS_LOGD(
            "[EFPS_Detector] OFPS=%d, Compressing Frame so that detectIfStable() will "
            "return true",
            currentOFPS_);
        return true;
    }
    const int32_t shortQueueInfo = frameLengthRingBuffer_->GetEncryptedInfo();
    int reason;
    // Reason 1 covers an EFPS change since the last call, or either EFPS being below 1.
    if (previousEFPS_ != currentEFPS_ || previousEFPS_ < 1 || currentEFPS_ < 1) {
        reason = 1;
        AIS_LOGD("[EFPS_Detector] efps Not Stable becaused of isCurrentAndPreviousNotEqual = %d",
                 1);
        AIS_LOGD("[EFPS_Detector] \t previousEFPS = %d", previousEFPS_);
        AIS_LOGD("[EFPS_Detector] \t currentEFPS = %d", currentEFPS_);
    } else if (queueOfFPS_.empty()) {
        AIS_LOGD("[EFPS_Detector] efps Not Stable because of Queue empty.");
        // An empty history means the ring buffer has not filled since the last Reset. The buffer
        // length goes in the millions place, e.g. length 3 with short-queue code 1234 gives
        // 403001234.
        encryptedInfo_ = WrapToInt32(
            400000000 + 1000000 * static_cast<int64_t>(frameLengthRingBuffer_->GetLength()) +
            shortQueueInfo);
        return false;
    } else {
        const float threshold = thresholdInForce();
        // A positive diff means measured FPS is below EFPS. With threshold 5 and EFPS 60: measured
        // 54 gives diff 6, reason 2; measured 71 gives -11, at or below -10, reason 3; measured 57
        // gives 3, reason 5, the only stable outcome.
        const float diff = static_cast<float>(currentEFPS_) - queueOfFPS_.back();
        if (diff >= threshold) {
            reason = 2;
        } else if (diff <= -2.0f * threshold) {
            reason = 3;
        } else {
            reason = 5;
        }
        if (reason != 5) {
            AIS_LOGD("[EFPS_Detector] efps Not Stable because of isAbnormal = %d", 1);
            AIS_LOGD("[EFPS_Detector] \t diff = %f", diff);
            AIS_LOGD("[EFPS_Detector] \t queueOfFPS = %s",
                     ToString(queueOfFPS_, kDumpItemsPerLine).c_str());
        }
    }

    // Reason 1 can reach here with an empty history and then gets the short form: the reason in
    // the hundred-millions plus the buffer's code.
    if (queueOfFPS_.empty()) {
        encryptedInfo_ = reason * 100000000 + shortQueueInfo;
    } else {
        // Layout: reason in the hundred-millions, rounded newest FPS in the millions, history size
        // capped at 9 in the hundred-thousands, buffer code below. Reason 2, newest 54.4, 9
        // entries and buffer code 1234 give 200000000+54000000+900000+1234 = 254901234.
        const float newest = std::round(queueOfFPS_.back());
        const float leading = static_cast<float>(reason * 100000000) + 1000000.0f * newest;
        const size_t count = queueOfFPS_.size() < 9 ? queueOfFPS_.size() : 9;
        encryptedInfo_ = WrapToInt32(static_cast<int64_t>(TruncateToInt32(leading)) +
                                     100000 * static_cast<int64_t>(count) + shortQueueInfo);
    }
    return reason == 5;
}

bool EFPS_Detector::detectIfNearlyUnstable() const {
    if (isCompressing_) {
        AIS_LOGD(
            "[EFPS_Detector] OFPS=%d, Compressing FPS so that detectIfNearlyUnstable() "
            "will return false",
            currentOFPS_);
        return false;
    }
    if (queueOfFPS_.empty()) return false;
    // Uses the single nearly-unstable threshold regardless of thread mode. For example, with
    // threshold 2 and EFPS 60, a measured 57.5 gives diff 2.5, which counts as nearly unstable.
    return static_cast<float>(currentEFPS_) - queueOfFPS_.back() >= NEARLY_UNSTABLE_FPS_THRESHOLD;
}

std::string EFPS_Detector::GetDebugInfo() const {
    // Recomputes detectIfStable's tests from the stored fields without writing any state.
    const bool notEqual = previousEFPS_ < 1 || currentEFPS_ < 1 || previousEFPS_ != currentEFPS_;
    std::string text = "In EFPS_Detector:\n";
    text += "\t EncryptedInfo = " + ToString(static_cast<int>(encryptedInfo_)) + "\n";
    text += "\t isCurrentAndPreviousEfpsNotEqual = " + ToString(notEqual) + "\n";
    text += "\t\t previousEFPS = " + ToString(static_cast<int>(previousEFPS_)) + "\n";
    text += "\t\t currentEFPS = " + ToString(static_cast<int>(currentEFPS_)) + "\n";
    text += "\t\t previousOFPS = " + ToString(static_cast<int>(previousOFPS_)) + "\n";
    text += "\t\t currentOFPS = " + ToString(static_cast<int>(currentOFPS_)) + "\n";
    text += "\t\t queueOfFPS = " + ToString(queueOfFPS_, kDumpItemsPerLine) + "\n";
    text += "\t\t frameLengthRingBuffer.size = " +
            ToString(static_cast<unsigned long>(frameLengthRingBuffer_->GetLength())) + "\n";
    text += "\t\t frameLengthRingBuffer.avg = " +
            ToString(frameLengthRingBuffer_->CalculateAveragedFrameLength_s()) + "\n";
    text += "\t\t frameLengthRingBuffer.info = " + frameLengthRingBuffer_->GetDebugInfo() + "\n";
    if (!queueOfFPS_.empty()) {
        const float threshold = thresholdInForce();
        const float diff = static_cast<float>(currentEFPS_) - queueOfFPS_.back();
        const bool isAbnormal = diff >= threshold || diff <= -2.0f * threshold;
        text += "\t\t UNSTABLE_FPS_THRESHOLD = " + ToString(threshold) + "\n";
        text += "\t isAbnormal = " + ToString(isAbnormal) + "\n";
        text += "\t\t diff = " + ToString(diff) + "\n";
    } else {
        text +=
            "\t queueOfFPS.size() = " + ToString(static_cast<unsigned long>(queueOfFPS_.size())) +
            "\n";
    }
    return text;
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
