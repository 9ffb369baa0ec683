// A windowed average of the last `window` values, with an outlier-free mean: the mean of the
// values at most mean + 2 population standard deviations. Instantiated for long (instruction and
// cache-miss estimates) and unsigned long (DDR frequency); the values, the sum, the limit and the
// comparison take the signedness of T. No lock: the owner serialises every call.
#pragma once

#include <utils/RefBase.h>

#include <cmath>
#include <cstdint>
#include <deque>

#include "Utils.h"

namespace android {
namespace durazozavid {

template <typename T>
class MovingAverager : public LightRefBase<MovingAverager<T>> {
  public:
    explicit MovingAverager(uint64_t window) : sum_(0), window_(window) {}
    ~MovingAverager() { AIS_LOGD("~MovingAverager"); }

    void Update(const T& value) {
        values_.push_back(value);
        sum_ += value;
        if (values_.size() > window_) {
            sum_ -= values_.front();
            values_.pop_front();
        }
    }

    // 0 when no value is held.
    T GetAverageWithoutOutliers() const {
        const size_t n = values_.size();
        if (n == 0) return 0;
        const double mean = static_cast<double>(sum_) / static_cast<double>(n);
        double squares = 0.0;
        for (const T& v : values_) {
            const double d = static_cast<double>(v) - mean;
            squares += d * d;
        }
        const double sd = std::sqrt(squares / static_cast<double>(n));
        const T limit = static_cast<T>(mean + 2.0 * sd);
        T keptSum = 0;
        size_t kept = 0;
        for (const T& v : values_) {
            if (v <= limit) {
                keptSum += v;
                ++kept;
            }
        }
        if (kept == 0) return 0;
        return static_cast<T>(static_cast<double>(keptSum) / static_cast<double>(kept));
    }

    size_t Size() const { return values_.size(); }
    uint64_t Window() const { return window_; }

  private:
    std::deque<T> values_;
    T sum_;
    uint64_t window_;
};

}  // namespace durazozavid
}  // namespace android
