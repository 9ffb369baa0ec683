// The Q-table instruction predictor.
//
// A first table is trained on the first NumOfTrainData1st values (default 300), then a fresh table
// on every following NumOfTrainData2nd values (default 1000), each replacing the table in use at
// the update that brings the window's next value. Between batches the table in use learns online,
// one transition per forecast. Without a usable forecast the predictor answers with the
// outlier-free moving average of the values fed in.
//
// Training windows must lie between 4 and 1000 values (the history holds 1000); settings outside
// that range are refused and logged. No lock: the owner serialises every call.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "InstructionPredictor.h"
#include "MovingAverager.h"
#include "Qtable.h"

namespace android {
namespace durazozavid {

// Window of the averager each new predictor creates; "MovingAvgWindowSize" sets it.
extern std::atomic<uint32_t> MovingAvgWindowSize;

template <typename T>
class QtablePredictor : public InstructionPredictor {
  public:
    static constexpr uint32_t kHistorySize = 1000;
    static constexpr uint32_t kMinWindow = 4;
    static constexpr uint32_t kDefaultWindow1st = 300;
    static constexpr uint32_t kDefaultWindow2nd = 1000;
    static constexpr size_t kRecentValues = 4;

    QtablePredictor(const std::string& name, uint32_t pid);
    ~QtablePredictor() override;

    void Update(const long& value) override;
    int Predict(long& out) override;
    bool HasPrediction() override { return activeTable_ != nullptr; }
    int ApplyConfig(const CONFIG_PARAM& param) override;

    uint32_t GetPeriod() const { return period_; }

  private:
    void swapTables();
    bool acceptWindow(const char* key, long value) const;

    uint32_t cursor_ = 0;
    std::unique_ptr<T[]> history_;
    std::unique_ptr<T[]> differences_;
    std::deque<T> recent_;
    sp<Qtable<T>> activeTable_;
    sp<Qtable<T>> trainingTable_;
    std::string name_;
    uint32_t pid_;
    sp<MovingAverager<T>> averager_;
    bool firstPhase_ = true;
    uint32_t NumOfTrainData1st = kDefaultWindow1st;
    uint32_t NumOfTrainData2nd = kDefaultWindow2nd;
    uint32_t period_ = kDefaultWindow1st;
    uint32_t differenceCount_ = kDefaultWindow1st - 1;
};

extern template class QtablePredictor<long>;

}  // namespace durazozavid
}  // namespace android
