/*
 * Forecasts the next value of a series. Values are stored cyclically in history_. When a training
 * window fills, swapTables trains the pending Qtable on the window's differences, makes it active,
 * and starts a fresh one; after the first window the length switches to NumOfTrainData2nd. Predict
 * takes three differences of the recent values, asks the active table for the next change and adds
 * it to the newest value. It falls back to the outlier-trimmed moving average when the table has
 * no usable answer.
 */
#include "QtablePredictor.h"

#include <cstdlib>

namespace android {
namespace durazozavid {

// Shared by all predictors and read only at construction, so a change affects only predictors
// created afterwards.
std::atomic<uint32_t> MovingAvgWindowSize{20};

template <typename T>
QtablePredictor<T>::QtablePredictor(const std::string& name, uint32_t pid)
    : history_(new T[kHistorySize]()),
      differences_(new T[kHistorySize - 1]()),
      trainingTable_(new Qtable<T>(name, pid)),
      name_(name),
      pid_(pid),
      averager_(new MovingAverager<T>(MovingAvgWindowSize.load())) {}

template <typename T>
QtablePredictor<T>::~QtablePredictor() {
    AIS_LOGD("~QtablePredictor()");
}

template <typename T>
void QtablePredictor<T>::swapTables() {
    AIS_LOGD("swap table, cursor %d", static_cast<int>(cursor_));
    // A window of period_ values gives period_ - 1 differences: 10, 13, 12 gives 3 and -1.
    for (uint32_t i = 0; i + 1 < period_; ++i) differences_[i] = history_[i + 1] - history_[i];
    trainingTable_->SetDataCount(differenceCount_);
    trainingTable_->InitBoundaries(differences_.get());
    trainingTable_->SplitCrowdedBoundaries(differences_.get());
    trainingTable_->LearnTransitions(differences_.get());
    trainingTable_->SetLearned();
    // The trained table becomes active; the table under training is replaced right after.
    activeTable_ = trainingTable_;
    if (firstPhase_) {
        firstPhase_ = false;
        period_ = NumOfTrainData2nd;
        differenceCount_ = period_ - 1;
    }
    trainingTable_ = new Qtable<T>(name_, pid_);
    // The next window starts from zeros and cursor 0.
    for (uint32_t i = 0; i < period_; ++i) history_[i] = 0;
    cursor_ = 0;
}

template <typename T>
void QtablePredictor<T>::Update(const long& value) {
    // The swap happens on the call after the window fills. With period_ 4, values go to indices 0
    // to 3, and the fifth Update swaps and stores at index 0 of the new window.
    if (cursor_ >= period_ && cursor_ % period_ == 0) swapTables();
    history_[cursor_ % period_] = value;
    recent_.push_back(value);
    if (recent_.size() > kRecentValues) recent_.pop_front();
    averager_->Update(value);
    ++cursor_;
}

template <typename T>
int QtablePredictor<T>::Predict(long& out) {
    if (!HasPrediction()) {
        AIS_LOGE("Error occur while InstructionPredictor::Predict()");
        return -1;
    }
    if (recent_.size() < kRecentValues) {  // cannot happen after a swap; no state to look up
        out = averager_->GetAverageWithoutOutliers();
        AIS_LOGD("prediction has issue, use moving avg %ld", out);
        return 0;
    }
    // From the first four held values: 100, 110, 105 and 120 give 10, -5 and 15.
    const T d[3] = {recent_[1] - recent_[0], recent_[2] - recent_[1], recent_[3] - recent_[2]};
    T p = 0;
    bool wholeLevel = false;
    if (activeTable_->Inference(d, p, &wholeLevel) != 0) {
        out = averager_->GetAverageWithoutOutliers();
        AIS_LOGD("prediction has issue, use moving avg %ld", out);
    } else {
        // The forecast change is added to the newest value: 12 on top of 120 gives 132.
        out = p + recent_.back();
        AIS_LOGD("predict_result %ld prevValue %ld", out, static_cast<long>(recent_.back()));
        // A whole-number level interpolates to a change of 0 that is no forecast at all (the top
        // level always does): it is treated like a non-positive forecast.
        if (out <= 0 || wholeLevel) {
            out = averager_->GetAverageWithoutOutliers();
            AIS_LOGD("predict_result still <= 0, use moving avg %ld", out);
        }
    }
    // The table keeps learning even when the fallback was used. One Predict per Update observes
    // each difference once.
    activeTable_->OnlineUpdate(d);
    return 0;
}

template <typename T>
bool QtablePredictor<T>::acceptWindow(const char* key, long value) const {
    // Windows above kHistorySize would write past history_.
    if (value >= static_cast<long>(kMinWindow) && value <= static_cast<long>(kHistorySize)) {
        return true;
    }
    AIS_LOGE("Predictor config refused: %s = %ld, a training window must lie between %u and %u",
             key, value, kMinWindow, kHistorySize);
    return false;
}

template <typename T>
int QtablePredictor<T>::ApplyConfig(const CONFIG_PARAM& param) {
    AIS_LOGD("Predictor config change: %s set: %s", param.param1.c_str(), param.param2.c_str());
    // Non-numeric text parses as 0 and then faces the same range checks.
    const long value = std::strtol(param.param2.c_str(), nullptr, 10);
    if (param.param1 == "NumOfTrainData1st") {
        if (!acceptWindow("NumOfTrainData1st", value)) return 0;
        NumOfTrainData1st = static_cast<uint32_t>(value);
        // The first window length takes effect at once; NumOfTrainData2nd is read only at the
        // first swap.
        period_ = NumOfTrainData1st;
        differenceCount_ = period_ - 1;
        AIS_LOGD("NumOfTrainData1st: %u", NumOfTrainData1st);
    } else if (param.param1 == "NumOfTrainData2nd") {
        if (!acceptWindow("NumOfTrainData2nd", value)) return 0;
        NumOfTrainData2nd = static_cast<uint32_t>(value);
        AIS_LOGD("NumOfTrainData2nd: %u", NumOfTrainData2nd);
    } else if (param.param1 == "MovingAvgWindowSize") {
        // Taken as is, and it affects only predictors constructed later.
        MovingAvgWindowSize = static_cast<uint32_t>(value);
        AIS_LOGD("MovingAvgWindowSize: %u", MovingAvgWindowSize.load());
    }
    // Refused values also return 0, so only the log shows a refusal.
    return 0;
}

template class QtablePredictor<long>;

}  // namespace durazozavid
}  // namespace android
