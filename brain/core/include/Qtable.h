// What the instruction predictor has learned about one app's frame-to-frame instruction changes.
//
// Trained once on a batch of first differences: InitBoundaries cuts their range into five levels,
// SplitCrowdedBoundaries refines crowded levels (at most nine in all for batches of up to 999
// differences), LearnTransitions counts which level followed each state (the levels of three
// consecutive differences, oldest first). Inference then forecasts the next difference from the
// current state and OnlineUpdate keeps learning one transition per forecast.
//
// No lock: only the owning predictor calls a table.
#pragma once

#include <utils/RefBase.h>

#include <cstdint>
#include <string>
#include <vector>

namespace android {
namespace durazozavid {

template <typename T>
struct Boundry {
    T max;           // exclusive upper bound
    T min;           // inclusive lower bound
    uint32_t count;  // training differences that fell into the level
};

struct SeriesRecord {
    static constexpr int kLevels = 9;
    float levelCount[kLevels];
    float total;
    float meanLevel;  // -1 while total < 30
    float levelSum;
};

template <typename T>
class Qtable : public LightRefBase<Qtable<T>> {
  public:
    static constexpr uint32_t kOrder = 3;
    static constexpr int kSeriesRecords = 889;  // state index 100a + 10b + c, levels 0..8
    static constexpr uint32_t kSplitCount = 200;
    static constexpr uint32_t kMinObservations = 30;  // before a state forecasts

    Qtable(const std::string& name, uint32_t pid);
    ~Qtable();

    // Batch training, in this order, over the first GetDataCount() entries of d.
    void SetDataCount(uint32_t n) { dataCount_ = n; }
    void InitBoundaries(const T* d);
    void SplitCrowdedBoundaries(const T* d);
    void LearnTransitions(const T* d);
    void SetLearned() { learned_ = true; }

    // d: the last three differences, oldest first. Returns 0 with the forecast difference in out,
    // or -1 (unlearned table, or a state seen fewer than 30 times). A forecast level that falls
    // on a whole number (always the case at the top level) interpolates to 0; wholeLevel, when
    // given, tells the caller so, since such a 0 is no forecast at all.
    int Inference(const T* d, T& out, bool* wholeLevel = nullptr);
    // Learns the transition from the previous state to d[2], then makes d the state.
    void OnlineUpdate(const T* d);

    uint32_t GetDataCount() const { return dataCount_; }
    const std::vector<Boundry<T>>& GetBoundaries() const { return listOfSubsetsBoundaries; }
    const SeriesRecord& GetRecord(int state) const { return records_[state]; }
    int GetPrevSeriesIndex() const { return prev_series_idx_; }

    // Exposed for tests of the level rules.
    void CountBoundaryData(const T* d);
    int LocateValue(T x) const;
    T LevelToValue(float level) const;
    // The level LevelToValue interpolates at: clamped to the top level.
    float ClampLevel(float level) const;

  private:
    int stateOf(const T* d) const;
    void addObservation(int state, int level);

    bool learned_ = false;
    const uint32_t order_ = kOrder;
    std::vector<Boundry<T>> listOfSubsetsBoundaries;
    SeriesRecord records_[kSeriesRecords];
    int prev_series_idx_ = 0;
    std::string name_;
    bool debug_;
    uint32_t pid_;
    uint32_t dataCount_ = 0;
};

extern template class Qtable<long>;

}  // namespace durazozavid
}  // namespace android
