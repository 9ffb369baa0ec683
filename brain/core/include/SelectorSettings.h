// The selector's tuning: the CPU mode, lock period and scale-back that the calibrator steers, the
// DDR mode that the calibrator and the user set, and what the selector's properties give
// (SelectorProperties.h), read at construction and on every resume of the app.
//
// Threads: the CPU mode, lock period and scale-back are atomics the worker thread sets without
// a lock; the rest is guarded by the owning Selector's mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "CalibratorUserSettingsCenter.h"
#include "SelectorModes.h"

namespace android {
namespace durazozavid {

struct SelectorSettings {
    static constexpr uint32_t kDefaultLockPeriod = 300000;

    // Reads the scale-back (0 or less keeps 1.0), the locked DDR frequency (snapped to the
    // nearest of `ddrLevels`; below 1 none) and the priority, and puts the CPU and DDR modes back
    // to their defaults.
    void ReadProperties(const std::vector<int>& ddrLevels);

    std::atomic<int32_t> cpuMode{0};  // SelectorModes.h: -1 none, 1 upper bound only, else lock
    std::atomic<uint32_t> lockPeriod{kDefaultLockPeriod};  // time-out of each request, us
    std::atomic<float> cpuScaleBack{1.0f};
    int32_t ddrMode = kDefaultDdrMode;  // SelectorModes.h: 0 lock, 3 vote, others vote or release
    int32_t prioSetting = 0;            // 1 or 2 give that priority, anything else low
    int32_t userSpecifiedDdrFreq = 0;   // 1 or more: this DDR frequency locked whatever the mode
};

// A DDR mode from a setting's text: an integer of 0 or more. Raises std::invalid_argument (not
// a number) or std::domain_error (negative).
int32_t ParseDdrMode(const std::string& value);

// Registers the selector's user settings with the settings centre for `owner`: the DDR mode
// ("DdrMode", "ddr_mode", "set_ddr_mode") and the boost mode ("boost_mode", "BoostMode"). Call
// it without the selector's mutex: the centre runs actions under its own mutex, then the
// selector's.
void RegisterSelectorSettings(const void* owner,
                              const CalibratorSettings::UserSettingAction& onDdrMode,
                              const CalibratorSettings::UserSettingAction& onBoostMode);

// The first level strictly above `target` among all but the last level, else the last level;
// 0 for an empty list.
int NearestFrequency(const std::vector<int>& levels, float target);

}  // namespace durazozavid
}  // namespace android
