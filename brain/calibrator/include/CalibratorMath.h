// Conversions the calibrator applies to measured and user-given numbers. Plain casts of a float
// that is NaN, infinite or out of range are undefined; these give defined results instead.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

// Truncation toward zero; NaN and infinities give 0, finite values beyond the range saturate.
inline int32_t TruncateToInt32(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A lock period or time-out in microseconds. 0xFFFFFFFF means "release" to the control daemon,
// so a too large value stops one below it; NaN, infinities and negative values give 0.
constexpr uint32_t kLargestLockPeriod = 0xFFFFFFFEu;
inline uint32_t TruncateToLockPeriod(float value) {
    if (!std::isfinite(value) || value <= 0.0f) return 0;
    if (value >= static_cast<float>(kLargestLockPeriod)) return kLargestLockPeriod;
    return static_cast<uint32_t>(value);
}

// A counter difference of a float: a negative or NaN difference gives 0, a too large one
// saturates.
inline uint64_t TruncateToUint64(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 18446744073709551615.0f) return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

// Info codes are decimal packings summed with plain 32-bit additions; a count that runs long
// (an adjusting stage that lasts minutes) spills over, and the sum wraps instead of overflowing.
inline int32_t WrapToInt32(int64_t value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}
inline void AddInfo(int32_t& info, int64_t part) {
    info = WrapToInt32(static_cast<int64_t>(info) + part);
}

// The sum of values[first, last) in double precision (last past the end: up to the end), the
// way every mean of frame lengths, run times and estimates is taken.
template <typename Container>
double SumOf(const Container& values, size_t first = 0,
             size_t last = std::numeric_limits<size_t>::max()) {
    if (last > values.size()) last = values.size();
    double sum = 0.0;
    for (size_t i = first; i < last; ++i) sum += values[i];
    return sum;
}

// Rounds a mean to 0.01 ms in single precision, halves away from zero.
inline float RoundToHundredths(double mean) {
    return std::round(static_cast<float>(mean) * 100.0f) / 100.0f;
}

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
