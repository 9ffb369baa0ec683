// Runs the start-up steps that turn records in reserved storage into system properties and a write
// to the motor driver. RunStartup picks the storage layout once and hands it to each step. Each
// step finds its record's place through storage_layout.h and reads it with readInterface. The adb
// flag step clears a master-clear flag after publishing it. Each step returns early when a read
// gives nothing, leaving its property or node untouched.
#define LOG_TAG "VurnEngineerService"

#include "startup.h"

#include <cutils/properties.h>
#include <log/log.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engineer_settings.h"
#include "engineering_records.h"
#include "file_io.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

namespace {

// Flags are matched by prefix, so whatever follows these texts in the 64-byte record is ignored.
constexpr char kEnabledByFtm[] = "ENABLE_BY_FTM";
constexpr char kEnabledByMasterClear[] = "ENABLE_BY_MASTERCLEAR";

bool StartsWith(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Assembles the value byte by byte, so the result does not depend on host byte order: bytes 01 00
// 00 00 give 1, and FF FF FF FF give -1.
int32_t LittleEndianInt32(const uint8_t* bytes) {
    uint32_t v = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(v);
}

}  // namespace

void PublishEngineerAdbFlag(const StorageLayout& layout) {
    Place place = EngineerAdbFlagPlace(layout);
    // One byte larger than the record and zero-filled, so the flag is always terminated for
    // strncmp and for logging.
    char flag[kEngineerAdbFlagSize + 1] = {};
    int count = readInterface(place.path, place.offset, flag, kEngineerAdbFlagSize);
    // A record whose first byte is zero counts as no flag.
    if (count <= 0 || flag[0] == '\0') return;
    ALOGD("get engineer adb flag = %s", flag);
    if (StartsWith(flag, kEnabledByFtm)) {
        property_set(kPropAdbFlag, "0");
    } else if (StartsWith(flag, kEnabledByMasterClear)) {
        property_set(kPropAdbFlag, "1");
        // Zeroing the whole record makes the next start-up find a blank flag and skip publishing.
        const char zeros[kEngineerAdbFlagSize] = {};
        int written = writeInterface(place.path, place.offset, zeros, sizeof(zeros));
        ALOGD("reset engineer adb flag, ret = %d", written > 0 ? 1 : 0);
    }
}

void WriteMotorHallCalibration(const StorageLayout& layout) {
    // Only the integrated layout has a place for this record, because its legacy column is null.
    if (!layout.reserveIntegrate) return;
    Place place = MotorHallCalibrationPlace(layout);
    uint8_t raw[kMotorHallCalibrationSize] = {};
    int count = readInterface(place.path, place.offset, raw, sizeof(raw));
    if (count <= 0) return;
    int32_t v[6];
    // The record holds six little-endian 32-bit values; after a short read, the values not read
    // stay zero from the initialiser.
    for (int i = 0; i < 6; ++i) v[i] = LittleEndianInt32(raw + 4 * i);
    ALOGD("motor calibration data %d,%d,%d,%d,%d,%d", v[0], v[1], v[2], v[3], v[4], v[5]);
    // An all-zero record is treated as invalid and never sent to the driver.
    if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0 && v[4] == 0 && v[5] == 0) {
        ALOGD("invalid motor hall cali data");
        return;
    }
    // Six values of at most 11 characters each ("-2147483648"), five commas and the terminator
    // need 66 + 5 + 1 = 72 bytes.
    char text[72];
    int length =
        snprintf(text, sizeof(text), "%d,%d,%d,%d,%d,%d", v[0], v[1], v[2], v[3], v[4], v[5]);
    int written = writeInterface(kMotorHallCalibrationNode, 0, text, static_cast<size_t>(length));
    ALOGD("motor calbration data write count = %d", written);
}

void PublishSecrecyAdbState(const StorageLayout& layout) {
    Place place = SecrecyConfigPlace(layout);
    char config[kSecrecyConfigSize] = {};
    int count = readInterface(place.path, place.offset, config, sizeof(config));
    // The property is set only when something was read, and the check sees only the bytes actually
    // read.
    if (count > 0) {
        property_set(kPropAdbState,
                     SecrecyConfigEncryptsAdb(config, static_cast<size_t>(count)) ? "1" : "0");
    }
    ALOGD("%s count = %d", "Engineer", count);
}

StorageLayout RunStartup() {
    StorageLayout layout = ChooseStorageLayout();
    PublishEngineerAdbFlag(layout);
    WriteMotorHallCalibration(layout);
    PublishSecrecyAdbState(layout);
    return layout;
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
