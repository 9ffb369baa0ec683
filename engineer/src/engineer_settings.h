// Property keys, fixed paths and defaults of the engineering service, in one place.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

// Properties the service publishes.
inline constexpr char kPropAdbFlag[] = "vendor.vurn.engineer.adb.flag";
inline constexpr char kPropAdbState[] = "vendor.vurn.engineer.adb.state";

// Directory under which usage-record files may be read and appended. A read-only property so
// that it is fixed at boot and no caller can move it; unset gives the default.
inline constexpr char kPropUsageRecordDir[] = "ro.vendor.vurn.engineer.usage_dir";
inline constexpr char kDefaultUsageRecordDir[] = "/mnt/vendor/persist/usage";
// A usage-record read returns at most this many bytes, so that the reply always fits in one
// transaction (the transport carries at most 1 MiB).
inline constexpr size_t kUsageRecordReadCap = 512 * 1024;

// The decimal value that marks the reserved partition as write-protected.
inline constexpr int kWriteProtectMarker = 20170526;

// Storage that decides the layout at start-up.
inline constexpr char kIntegratedReservePartition[] = "/dev/block/bootdevice/by-name/vurnreserve1";
inline constexpr char kUfsDeviceNode[] = "/dev/block/sda";

// Files of the engineering records.
inline constexpr char kProductLineResultFile[] = "/mnt/vendor/persist/engineermode/ENG_RESULT";
inline constexpr char kCameraParamDir[] = "/mnt/vendor/persist/camera";
inline constexpr char kSecrecyConfigFile[] = "/mnt/vendor/vurnreserve/system/config/secrecy.cfg";
// The secrecy configuration holds the command key: owner and group only.
inline constexpr unsigned kSecrecyConfigMode = 0660;

// Motor driver node that takes the hall calibration at start-up.
inline constexpr char kMotorHallCalibrationNode[] =
    "/sys/bus/platform/devices/vendor:motor_pl/hall_calibration";

// Vibrator driver nodes.
inline constexpr char kVibratorDir[] = "/sys/class/leds/vibrator/";

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
