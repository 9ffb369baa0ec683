/*
 * Learns a transition table over a series of differences and predicts the next difference from the
 * three before it. InitBoundaries cuts the value range into five equal bins, and
 * SplitCrowdedBoundaries splits bins holding more than kSplitCount values. LearnTransitions maps
 * each state (three bin levels as base-10 digits) to the mean level of the value that followed it.
 * The steps must run in the order SetDataCount, InitBoundaries, SplitCrowdedBoundaries,
 * LearnTransitions, SetLearned. Inference then turns a state's mean level back into a value by
 * interpolating inside a bin, and OnlineUpdate keeps adding observations.
 */
#include "Qtable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Utils.h"

namespace android {
namespace durazozavid {

template <typename T>
Qtable<T>::Qtable(const std::string& name, uint32_t pid)
    : name_(name), debug_(Utils::debug_.load(std::memory_order_relaxed)), pid_(pid) {
    // Every state starts with no observations and no level sum.
    std::memset(records_, 0, sizeof(records_));
}

template <typename T>
Qtable<T>::~Qtable() {
    AIS_LOGD("~Qtable");
}

template <typename T>
void Qtable<T>::InitBoundaries(const T* d) {
    const uint32_t n = dataCount_;
    T lo = d[0];
    T hi = d[0];
    for (uint32_t i = 1; i < n; ++i) {
        lo = std::min(lo, d[i]);
        hi = std::max(hi, d[i]);
    }
    // Bin initialisers are ordered max, min, count, and integer T truncates the step. With lo 0
    // and hi 103, step is 20, giving bins [0,20), [20,40), [40,60), [60,80) and [80,103].
    const T step = (hi - lo) / 5;
    listOfSubsetsBoundaries.clear();
    for (int k = 0; k < 4; ++k) {
        listOfSubsetsBoundaries.push_back({lo + (k + 1) * step, lo + k * step, 0});
    }
    listOfSubsetsBoundaries.push_back({hi, lo + 4 * step, 0});
    CountBoundaryData(d);
}

template <typename T>
void Qtable<T>::CountBoundaryData(const T* d) {
    for (Boundry<T>& b : listOfSubsetsBoundaries) b.count = 0;
    if (listOfSubsetsBoundaries.empty()) return;
    for (uint32_t i = 0; i < dataCount_; ++i) {
        const T x = d[i];
        bool located = false;
        for (Boundry<T>& b : listOfSubsetsBoundaries) {
            if (b.min <= x && x < b.max) {
                ++b.count;
                located = true;
                break;
            }
        }
        if (located) continue;
        // Values outside every half-open bin are placed at the ends: the top value, such as 103
        // above, goes to the last bin. When all values are equal, every bin is empty-ranged and
        // they all land in the last one.
        if (x >= listOfSubsetsBoundaries.back().max) {
            ++listOfSubsetsBoundaries.back().count;
        } else if (x <= listOfSubsetsBoundaries.front().min) {
            ++listOfSubsetsBoundaries.front().count;
        } else {
            AIS_LOGE("[Qtable] Error occur while try to locate Value to Boundary: %ld",
                     static_cast<long>(x));
        }
    }
}

template <typename T>
void Qtable<T>::SplitCrowdedBoundaries(const T* d) {
    auto& list = listOfSubsetsBoundaries;
    // Sorting by count puts the most crowded bins at the back. Each one is replaced by round(count
    // / kSplitCount) equal pieces; a count 2.5 times kSplitCount rounds to 3. The pieces collect
    // in subsets, so the loop never re-examines them.
    std::stable_sort(list.begin(), list.end(),
                     [](const Boundry<T>& a, const Boundry<T>& b) { return a.count < b.count; });
    std::vector<Boundry<T>> subsets;
    while (!list.empty() && list.back().count > kSplitCount) {
        const Boundry<T> crowded = list.back();
        const int numberOfNewSubsets =
            static_cast<int>(std::round(static_cast<float>(crowded.count) / kSplitCount));
        const T newSubsetInterval = (crowded.max - crowded.min) / numberOfNewSubsets;
        AIS_LOGD(
            "[Qtable] found max bound min: %ld max: %ld count %d numberOfNewSubsets %d "
            "newSubsetInterval %ld",
            static_cast<long>(crowded.min), static_cast<long>(crowded.max),
            static_cast<int>(crowded.count), numberOfNewSubsets,
            static_cast<long>(newSubsetInterval));
        T from = crowded.min;
        for (int k = 0; k < numberOfNewSubsets; ++k) {
            // The last piece ends exactly at the old max, so truncation loses no range: [0,100) in
            // three pieces gives [0,33), [33,66) and [66,100).
            const T to = (k == numberOfNewSubsets - 1) ? crowded.max : from + newSubsetInterval;
            subsets.push_back({to, from, 0});
            AIS_LOGD("[Qtable] Sub Boundry[%d] min: %ld max: %ld", k, static_cast<long>(from),
                     static_cast<long>(to));
            from = to;
        }
        list.pop_back();
    }
    list.insert(list.end(), subsets.begin(), subsets.end());
    // Sorting by min restores ascending order, because a bin's position is its level everywhere
    // else.
    std::stable_sort(list.begin(), list.end(),
                     [](const Boundry<T>& a, const Boundry<T>& b) { return a.min < b.min; });
    if (list.size() >= 10) {
        AIS_LOGE("The Total Subsets after second split is more than expected!: %lu",
                 static_cast<unsigned long>(list.size()));
    }
    if (debug_) {
        // New pieces keep count 0 unless debug recounts them here; nothing after splitting reads
        // the counts except this log.
        CountBoundaryData(d);
        for (size_t i = 0; i < list.size(); ++i) {
            AIS_LOGD("[Qtable] Boundry[%zu] min: %ld max: %ld count: %u", i,
                     static_cast<long>(list[i].min), static_cast<long>(list[i].max), list[i].count);
        }
    }
}

template <typename T>
int Qtable<T>::LocateValue(T x) const {
    const auto& list = listOfSubsetsBoundaries;
    if (list.empty()) {
        AIS_LOGE("listOfSubsetsBoundaries is empty!!");
        return 0;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].min <= x && x < list[i].max) return static_cast<int>(i);
    }
    if (x >= list.back().max) return static_cast<int>(list.size() - 1);
    if (x < list.front().min) return 0;
    AIS_LOGE("error value %ld", static_cast<long>(x));
    return 0;
}

template <typename T>
int Qtable<T>::stateOf(const T* d) const {
    // Batches of at most 999 differences give at most 9 levels; the clamp only guards the
    // record array should a table ever hold more.
    auto level = [this](T x) { return std::min(LocateValue(x), SeriesRecord::kLevels - 1); };
    // Example: levels 2, 0 and 7 give state 207.
    return 100 * level(d[0]) + 10 * level(d[1]) + level(d[2]);
}

template <typename T>
void Qtable<T>::addObservation(int state, int level) {
    level = std::min(level, SeriesRecord::kLevels - 1);
    SeriesRecord& r = records_[state];
    r.levelCount[level] += 1.0f;
    r.total += 1.0f;
    // A state below kMinObservations keeps meanLevel at -1, which means no forecast.
    const unsigned t = static_cast<unsigned>(r.total);
    if (t < kMinObservations) {
        r.meanLevel = -1.0f;
        return;
    }
    // The sum is built from all counts when the threshold is first reached and then grows one
    // level at a time. Example: two observations at level 1 and one at level 3 give 5 / 3 = 1.667.
    if (r.levelSum > 0.0f) {
        r.levelSum += static_cast<float>(level);
    } else {
        float sum = 0.0f;
        for (int j = 0; j < SeriesRecord::kLevels; ++j)
            sum += static_cast<float>(j) * r.levelCount[j];
        r.levelSum = sum;
    }
    r.meanLevel = r.levelSum / static_cast<float>(t);
}

template <typename T>
void Qtable<T>::LearnTransitions(const T* d) {
    // States not observed in this run report no forecast.
    for (SeriesRecord& r : records_) r.meanLevel = -1.0f;
    const uint32_t n = dataCount_;
    if (n < order_) return;
    // Each window of order_ differences predicts the next one. With n = 5 and order_ = 3,
    // (d0,d1,d2) leads to d3 and (d1,d2,d3) leads to d4. The last window (d2,d3,d4) is then held
    // for OnlineUpdate.
    for (uint32_t i = order_; i < n; ++i) {
        addObservation(stateOf(d + i - order_), LocateValue(d[i]));
    }
    prev_series_idx_ = stateOf(d + n - order_);
    AIS_LOGD("prev_series_idx_ %d", prev_series_idx_);
}

template <typename T>
int Qtable<T>::Inference(const T* d, T& out, bool* wholeLevel) {
    if (!learned_) {
        AIS_LOGE("[Qtable] The Inference() is called before it learned");
        return -1;
    }
    const SeriesRecord& r = records_[stateOf(d)];
    // A state with too few observations gives -1, so the caller can fall back.
    if (r.meanLevel < 0.0f) return -1;
    // A mean of 1.2 becomes level 1.7, which interpolates as 0.3 × min + 0.7 × max of bin 1. A
    // whole level such as 2.0 weights both ends by zero and yields 0, which wholeLevel reports.
    out = LevelToValue(r.meanLevel + 0.5f);
    if (wholeLevel) {
        const float level = ClampLevel(r.meanLevel + 0.5f);
        *wholeLevel = std::floor(level) == level;
    }
    return 0;
}

template <typename T>
void Qtable<T>::OnlineUpdate(const T* d) {
    // The newest difference d[2] is the outcome of the state held since the previous call; the
    // state of d is then held for the next call.
    addObservation(prev_series_idx_, LocateValue(d[2]));
    prev_series_idx_ = stateOf(d);
}

template <typename T>
float Qtable<T>::ClampLevel(float level) const {
    if (listOfSubsetsBoundaries.empty()) return 0.0f;
    // A level past the top bin becomes the top index, a whole number, so it interpolates to 0.
    return std::min(level, static_cast<float>(listOfSubsetsBoundaries.size() - 1));
}

template <typename T>
T Qtable<T>::LevelToValue(float level) const {
    const auto& list = listOfSubsetsBoundaries;
    if (list.empty()) return 0;
    level = ClampLevel(level);
    const float c = std::ceil(level);
    const float f = std::floor(level);
    AIS_LOGD("[Qtable] avgSubLevel %f ceilLevel %f floorLevel %f", level, c, f);
    const Boundry<T>& b = list[static_cast<size_t>(f)];
    const float part1 = (c - level) * static_cast<float>(b.min);
    AIS_LOGD("[Qtable] interpolated1 %ld * (%f - %f) = %f", static_cast<long>(b.min), c, level,
             part1);
    const float value = part1 + (level - f) * static_cast<float>(b.max);
    AIS_LOGD("[Qtable] interpolated2 %ld * (%f - %f) = %f", static_cast<long>(b.max), level, f,
             value);
    return static_cast<T>(value);
}

// The members are defined only in this file, so only Qtable<long> can be linked.
template class Qtable<long>;

}  // namespace durazozavid
}  // namespace android
