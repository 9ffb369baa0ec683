// Vibrator calibration and tests through the driver's LED-class nodes.
//
// Nodes are opened afresh for every access and never created: a node that is missing is an
// error, as is a write the driver refuses.
#pragma once

#include <cstdint>
#include <string>

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

struct NodeText {
    int32_t code;      // 0, or -1 when the node cannot be opened or read
    std::string text;  // the node's whole content, unchanged
};

// Writes "1" to the calibration node. 0, or -1.
int32_t StartF0Calibrate();
// The calibrated resonance frequency as the driver prints it.
NodeText GetF0CalibrateResult();
// The coil resistance as the driver prints it.
NodeText GetImpedance();
// Writes the duration, then the effect index, then starts the vibration; stops at the first
// failure. Numbers are written as signed 32-bit decimal text. 0, or -1.
int32_t StartVibrate(uint32_t duration, uint32_t effectIndex, uint32_t third);
// Writes the ageing value (`first` is not used). 0, or -1.
int32_t StartAgeVibrate(uint32_t first, uint32_t value);

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
