// The modes through which the calibrator and the user steer the selector. Modes are plain ints,
// because every value a setting may give is valid: any DDR mode of 0 or more (5 and every mode
// above it act alike), any CPU mode (all but -1 and 1 lock).
#pragma once

#include <cstdint>

namespace android {
namespace durazozavid {

// DDR modes: which points compete, where the CPU comes from and what is asked of the DDR.
constexpr int32_t kDdrModeLockCheapest = 0;     // all points; the cheapest's DDR locked
constexpr int32_t kDdrModeAboveUpperBound = 1;  // points at or above the upper bound; DDR free
constexpr int32_t kDdrModeAboveLowerBound = 2;  // points at or above the lower bound; DDR free
constexpr int32_t kDdrModeVoteCheapest = 3;     // CPU above the upper bound; DDR vote cheapest
constexpr int32_t kDdrModeFreeLowerBound = 4;   // no choice: CPU and DDR released
constexpr int32_t kDdrModeFree = 5;             // the same, and every mode above it
constexpr int32_t kDefaultDdrMode = kDdrModeAboveUpperBound;

// Modes 1 and 2 let only points at or above the DDR bound compete.
inline bool OnlyPointsAboveTheBound(int32_t ddrMode) {
    return ddrMode == kDdrModeAboveUpperBound || ddrMode == kDdrModeAboveLowerBound;
}

// CPU modes: how the chosen CPU frequency is requested.
constexpr int32_t kCpuModeNoRequest = -1;
constexpr int32_t kCpuModeLock = 0;  // and every value other than -1 and 1
constexpr int32_t kCpuModeUpperBound = 1;

}  // namespace durazozavid
}  // namespace android
