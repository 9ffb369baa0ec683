// What the engineering service does once when its service object is created.
#pragma once

#include "storage_layout.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

// Chooses the layout, then publishes the engineering adb flag (consuming a master-clear flag),
// copies the motor hall calibration to the motor driver (integrated layouts only) and publishes
// the secrecy adb state. Every step that fails is only logged. Gives the layout chosen.
StorageLayout RunStartup();

// The steps after the layout choice, for a given layout.
void PublishEngineerAdbFlag(const StorageLayout& layout);
void WriteMotorHallCalibration(const StorageLayout& layout);
void PublishSecrecyAdbState(const StorageLayout& layout);

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
