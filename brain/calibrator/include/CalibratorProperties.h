// Tuning properties of the calibrator: each is read once when its owner is built, with the
// default text converted as atoi or atof would.
#pragma once

#include <cstddef>
#include <string>

#include "SystemProperties.h"

namespace android {
namespace durazozavid {
namespace CalibratorLibs {

using CalibratorProperty = SystemProperty;

constexpr CalibratorProperty kEatCountsProperty{
    "debug.vendor.ais.calibrator.learning_stage.eat_counts", "4"};
constexpr CalibratorProperty kAdjustIterProperty{"debug.vendor.ais.calibrator.adjust_iter", "6"};
constexpr CalibratorProperty kEmergentMaxStepProperty{"debug.vendor.ais.calibrator.em.su.max_step",
                                                      "5.0"};
constexpr CalibratorProperty kLockRatioProperty{"debug.vendor.ais.calibrator.lock_ratio", "200"};
constexpr CalibratorProperty kBoundByKernelProperty{
    "debug.vendor.ais.calibrator.em.su.bound_by_kernel", "0"};
constexpr CalibratorProperty kEfpsThresholdStProperty{
    "debug.vendor.ais.calibrator.efps_detector.eat_threshold_st", "2"};
constexpr CalibratorProperty kEfpsThresholdMtProperty{
    "debug.vendor.ais.calibrator.efps_detector.eat_threshold_mt", "6"};
constexpr CalibratorProperty kEfpsSwiftLiftProperty{
    "debug.vendor.ais.calibrator.efps_detector.swift_lift_threshold", "9999"};
constexpr CalibratorProperty kEfpsSmallWindowProperty{
    "debug.vendor.ais.calibrator.efps_detector.small_window", "6"};
constexpr CalibratorProperty kBigWindowStepProperty{
    "debug.vendor.ais.calibrator.big_window.step_size", "0.5"};
constexpr CalibratorProperty kSpeedDownStep1Property{
    "debug.vendor.ais.calibrator.em.sd.step_size_1", "0.02"};
constexpr CalibratorProperty kSpeedDownStep2Property{
    "debug.vendor.ais.calibrator.em.sd.step_size_2", "0.05"};

using durazozavid::ReadFloatProperty;
using durazozavid::ReadIntProperty;
using durazozavid::ReadPropertyText;

// A count property (queue sizes, iterations): atoi of the text, which must be 1 or more. A
// smaller value is refused with an error line naming `what`, and `fallback` is kept.
size_t ReadCountProperty(const CalibratorProperty& property, const char* logPrefix,
                         const char* what, size_t fallback);

}  // namespace CalibratorLibs
}  // namespace durazozavid
}  // namespace android
