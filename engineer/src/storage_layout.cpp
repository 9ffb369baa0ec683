// Holds the item table and turns a row into a file path and byte offset for the layout chosen at
// start-up. ChooseStorageLayout probes two paths once. PlaceOf then uses the legacy column when
// the integrated reserve partition is absent; otherwise it uses the integrated name with the eMMC
// or UFS offset. Names expand to partition device paths or radio-file paths, or stay as absolute
// paths. Lookups scan the table by read or write ID. Five record helpers give fixed places, two of
// them found through the table by write ID.
#define LOG_TAG "VurnEngineerService"

#include "storage_layout.h"

#include <log/log.h>
#include <platform/root.h>
#include <unistd.h>

#include <cstring>
#include <iterator>

#include "engineer_settings.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

namespace {

// Short aliases keep the table's columns aligned; R marks a fixed-size reserved record and P a
// /proc text.
constexpr ItemSource R = ItemSource::kReserved;
constexpr ItemSource P = ItemSource::kProcText;

// clang-format off
const ItemPlacement kItems[] = {
    // reader                            read ID  write ID min  max   size src legacy         offset    integrated              eMMC      UFS
    {"readDownloadStatus",               100001,  0,       0,   0,    512, R, "reserve4",     0xFFFE00, "vurnreserve1",        0x418E00, 0x427000},
    {"readSerialPortState",              100002,  100003,  1,   18,   16,  R, "reserve4",     0xFFFF80, "vurnreserve1",        0x419400, 0x429000},
    {"readStorageHealthInfo",            100004,  0,       0,   0,    512, R, "reserve4",     0xF00400, "vurnreserve1",        0x41A000, 0x42C000},
    {"readBackCoverColorId",             100005,  100006,  8,   8,    8,   R, "reserve4",     0xF00610, "vurnreserve1",        0x41A600, 0x42D200},
    {"readcarrierVersion",               1000008, 1000009, 8,   8,    8,   R, "reserve_exp1", 0x0,      "radio:exp_operator_switch.config", 0, 0},
    {"readRegionNetlock",                1000010, 1000011, 1,   1,    1,   R, "reserve_exp1", 0x100,    "radio:exp_region_netlock.config", 0, 0},
    {"readTelcelSimlock",                1000012, 1000013, 1,   1,    1,   R, "reserve_exp1", 0x300,    "radio:exp_operator_simlock_switch.config", 0, 0},
    {"readTelcelSimlockUnlockTimes",     1000014, 1000015, 1,   1,    1,   R, "reserve_exp1", 0x301,    "radio:exp_operator_simlock_times.config", 0, 0},
    {"readSingleDoubleCare",             1000016, 1000017, 1,   1,    1,   R, "reserve_exp1", 0x400,    "radio:exp_open_market_singlecard.config", 0, 0},
    {"readSimOperatorSwitch",            1000027, 1000028, 1,   1,    1,   R, "reserve_exp1", 0x500,    "radio:exp_sim_operator_switch.config", 0, 0},
    {"readbootImgWaterMark",             1000029, 0,       0,   0,    160, R, "reserve4",     0xF01E00, "vurnreserve1",        0x41F000, 0x433000},
    {"motorHallCalibration",             0,       1000030, 24,  24,   24,  R, nullptr,        0,        "vurnreserve1",        0x41AC00, 0x434000},
    {"readDeviceLockStatus",             1000033, 1000034, 1,   1,    1,   R, "reserve_exp1", 0x600,    "radio:exp_operator_devicelock_status.config", 0, 0},
    {"readDeviceLockImsi",               1000035, 1000036, 15,  15,   15,  R, "reserve_exp1", 0x602,    "radio:exp_operator_devicelock_imsi.config", 0, 0},
    {"readDeviceLockDays",               1000037, 1000040, 3,   3,    3,   R, "reserve_exp1", 0x612,    "radio:exp_operator_devicelock_days.config", 0, 0},
    {"readDeviceLockLastBindTime",       1000039, 1000044, 15,  15,   15,  R, "reserve_exp1", 0x616,    "radio:exp_operator_devicelock_last_bind_time.config", 0, 0},
    {"readDeviceLockIccid",              1000041, 1000042, 20,  20,   20,  R, "reserve_exp1", 0x630,    "radio:exp_operator_devicelock_iccid.config", 0, 0},
    {"readDeviceLockFirstBindTime",      1000043, 0,       0,   0,    15,  R, "reserve_exp1", 0x645,    "radio:exp_operator_devicelock_first_bind_time.config", 0, 0},
    {"readDeviceLockUnlockTime",         1000045, 1000046, 15,  15,   15,  R, "reserve_exp1", 0x655,    "radio:exp_operator_devicelock_unlock_time.config", 0, 0},
    {"readProjectVersion",               1000047, 0,       0,   0,    256, P, "/proc/vurnVersion/prjVersion",   0, "/proc/vurnVersion/prjVersion",   0, 0},
    {"readOperatorNumber",               1000048, 0,       0,   0,    256, P, "/proc/vurnVersion/operatorName", 0, "/proc/vurnVersion/operatorName", 0, 0},
    {"readRamSize",                      1000049, 0,       0,   0,    256, P, "/proc/vurnVersion/ramSize",      0, "/proc/vurnVersion/ramSize",      0, 0},
    {"readModemType",                    1000050, 0,       0,   0,    256, P, "/proc/vurnVersion/modemType",    0, "/proc/vurnVersion/modemType",    0, 0},
    {"readPcbVersion",                   1000051, 0,       0,   0,    256, P, "/proc/vurnVersion/pcbVersion",   0, "/proc/vurnVersion/pcbVersion",   0, 0},
    {"writeOnlyItem1000052",             0,       1000052, 16,  16,   16,  R, nullptr,        0,        "vurnreserve1",        0x41AE00, 0x434400},
    {"readEngineerAdbFlag",              1000054, 1000053, 1,   64,   64,  R, "reserve4",     0xF00690, "vurnreserve1",        0x41B000, 0x42D600},
    {"writeOnlyItem1000055",             0,       1000055, 1,   4096, 0,   R, "reserve4",     0xF02C00, "vurnreserve1",        0x440C00, 0x45A000},
    {"readDownloadFlag",                 1000057, 1000056, 1,   512,  512, R, nullptr,        0,        "vurnreserve1",        0x440400, 0x458000},
    // The serial number's upper length is checked apart, with its own message.
    {"readVurnSerialNo",                 1000059, 1000058, 1,   4096, 64,  R, nullptr,        0,        "vurnreserve1",        0x443000, 0x45D000},
};

// Records kept beside the typed items; never reached by type ID.
const ItemPlacement kWriteProtectMarkerRecord =
    {"writeProtectMarker",               0,       0,       0,   0,    8,    R, "reserve4",    0xF00600, "vurnreserve1",        0x41A400, 0x42D000};
// Kept out of kItems, so no type ID reaches it; only BatteryConfigWindowPlace gives its place.
const ItemPlacement kBatteryConfigWindow =
    {"batteryConfigWindow",              0,       0,       0,   0,    1024, R, "reserve4",    0xF00800, "vurnreserve1",        0x41B800, 0x42E000};
// On integrated layouts it lives in kSecrecyConfigFile at offset 0 for both eMMC and UFS, so the
// storage type does not move it.
const ItemPlacement kSecrecyConfig =
    {"secrecyConfig",                    0,       0,       0,   0,    2048, R, "reserve4",    0x42A020, kSecrecyConfigFile,    0,        0};
// clang-format on

constexpr char kPartitionDir[] = "/dev/block/bootdevice/by-name/";
// Radio-file names are resolved in this directory with the "radio:" prefix stripped.
constexpr char kRadioDir[] = "/mnt/vendor/vurnreserve/radio/";
constexpr char kRadioPrefix[] = "radio:";

// The name must not be null. Examples: "/proc/vurnVersion/ramSize" is kept as it is.
// "radio:exp_region_netlock.config" becomes kRadioDir followed by "exp_region_netlock.config".
// "reserve4" becomes "/dev/block/bootdevice/by-name/reserve4". The '/' test comes first, so an
// absolute path is never prefixed.
std::string ExpandPlaceName(const char* name) {
    if (name[0] == '/') return name;
    if (strncmp(name, kRadioPrefix, strlen(kRadioPrefix)) == 0) {
        return std::string(kRadioDir) + (name + strlen(kRadioPrefix));
    }
    return std::string(kPartitionDir) + name;
}

// Dereferences without a check; within this file it is called only with 1000030 and 1000053, both
// present in kItems.
const ItemPlacement& ItemByWriteId(uint32_t writeId) {
    return *FindItemByWriteId(writeId);
}

// The path is mapped through platform::RootPath, and access with F_OK tests existence only.
bool PathExists(const char* path) {
    return ::access(platform::RootPath(path).c_str(), F_OK) == 0;
}

}  // namespace

StorageLayout ChooseStorageLayout() {
    StorageLayout layout;
    // The two probes are independent: emmcStorage is also set on the legacy layout, where PlaceOf
    // ignores it.
    layout.reserveIntegrate = PathExists(kIntegratedReservePartition);
    layout.emmcStorage = !PathExists(kUfsDeviceNode);
    ALOGD("gIsReserveIntegrate=%d, gIsEmmcStorage=%d", layout.reserveIntegrate ? 1 : 0,
          layout.emmcStorage ? 1 : 0);
    return layout;
}

const ItemPlacement* FindItemByReadId(uint32_t readId) {
    // ID 0 marks rows that lack that direction; returning early keeps 0 from matching such a row,
    // such as the readId 0 of motorHallCalibration.
    if (readId == 0) return nullptr;
    // Linear scan in table order, first match wins, so a repeated ID would reach only the earlier
    // row.
    for (const ItemPlacement& item : kItems) {
        if (item.readId == readId) return &item;
    }
    return nullptr;
}

const ItemPlacement* FindItemByWriteId(uint32_t writeId) {
    if (writeId == 0) return nullptr;
    for (const ItemPlacement& item : kItems) {
        if (item.writeId == writeId) return &item;
    }
    return nullptr;
}

Place PlaceOf(const ItemPlacement& item, const StorageLayout& layout) {
    Place place;
    // Legacy layout: the legacy column alone decides. A null legacy name gives an empty Place
    // whose exists() is false, as for readDownloadFlag.
    if (!layout.reserveIntegrate) {
        if (item.legacy == nullptr) return place;
        place.path = ExpandPlaceName(item.legacy);
        place.offset = item.legacyOffset;
        return place;
    }
    place.path = ExpandPlaceName(item.emmc);
    // Example: readSerialPortState on the integrated layout is vurnreserve1 at 0x419400 when no
    // UFS node exists, and at 0x429000 when one does.
    place.offset = layout.emmcStorage ? item.emmcOffset : item.ufsOffset;
    return place;
}

Place MotorHallCalibrationPlace(const StorageLayout& layout) {
    // 1000030 is the write ID of the motorHallCalibration row, which has no read ID.
    return PlaceOf(ItemByWriteId(1000030), layout);
}

Place EngineerAdbFlagPlace(const StorageLayout& layout) {
    // 1000053 is the write ID of the readEngineerAdbFlag row; its read ID 1000054 would find the
    // same row.
    return PlaceOf(ItemByWriteId(1000053), layout);
}

Place WriteProtectMarkerPlace(const StorageLayout& layout) {
    return PlaceOf(kWriteProtectMarkerRecord, layout);
}

Place BatteryConfigWindowPlace(const StorageLayout& layout) {
    return PlaceOf(kBatteryConfigWindow, layout);
}

Place SecrecyConfigPlace(const StorageLayout& layout) {
    return PlaceOf(kSecrecyConfig, layout);
}

// Pointers into the static kItems, valid for the life of the process; the end pointer is one past
// the last row.
const ItemPlacement* ItemTableBegin() {
    return std::begin(kItems);
}
const ItemPlacement* ItemTableEnd() {
    return std::end(kItems);
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
