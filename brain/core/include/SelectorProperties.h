// The selector's files (SelectorTableFiles.h, which the handset simulator shares) and tuning
// properties, with their defaults. The properties are read at construction and on every resume of
// the app; the weight-table property is only written, while dumping, to name the weight file in
// use.
#pragma once

#include <cstdint>

#include "SelectorTableFiles.h"
#include "SystemProperties.h"

namespace android {
namespace durazozavid {

constexpr const char* kWeightTableProperty = "debug.vendor.ais.selector.weight_table";

// Divides a CPU frequency before the calibrator's scale-back; 0 or less keeps 1.0.
constexpr const char* kScaleBackProperty = "debug.vendor.ais.selector.scale_back_param";
constexpr SystemProperty kScaleBackParam{kScaleBackProperty, "1.0"};
// A DDR frequency locked every frame whatever the mode; below 1 none.
constexpr const char* kLockDdrFreqProperty = "debug.vendor.ais.selector.lock_ddr_freq";
constexpr SystemProperty kLockDdrFreq{kLockDdrFreqProperty, "0"};
// The requests' priority: 1 or 2, anything else gives 0.
constexpr const char* kSetPrioFreqProperty = "persist.vendor.ais.selector.set_prio_freq";
constexpr int32_t kDefaultPrioSetting = 0;

}  // namespace durazozavid
}  // namespace android
