// Where engineering data lives: the three storage layouts and the item table.
#pragma once

#include <cstdint>
#include <string>

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

// Chosen once at start-up from what storage the device has; fixed for the life of the process.
struct StorageLayout {
    // The integrated reserve partition exists: items live there and in the radio files.
    bool reserveIntegrate = false;
    // No UFS device node: the integrated layout uses its eMMC offsets.
    bool emmcStorage = false;
};

// Looks at the storage (existence checks only) and logs the choice.
StorageLayout ChooseStorageLayout();

// A path and a byte offset. An empty path means the layout has no place for the item.
struct Place {
    std::string path;
    int32_t offset = 0;
    bool exists() const { return !path.empty(); }
};

enum class ItemSource {
    kReserved,  // a partition offset or a radio file: fixed size, zeros on a short read
    kProcText,  // a /proc text: up to `size` bytes, exactly what was read
};

// One row of the item table. `readId`/`writeId` 0: not readable/writable by type ID.
struct ItemPlacement {
    const char* reader;  // name of the reader, used in its log line
    uint32_t readId;
    uint32_t writeId;
    uint32_t minWriteLength;
    uint32_t maxWriteLength;
    uint32_t size;  // bytes a read returns (for /proc texts: at most)
    ItemSource source;
    // Place in each layout: a partition name ("reserve4", "reserve_exp1", "vurnreserve1") with
    // an offset, a radio file name ("radio:<file>") or an absolute path. Null: no place.
    const char* legacy;
    int32_t legacyOffset;
    const char* emmc;
    int32_t emmcOffset;
    int32_t ufsOffset;  // the UFS place is the eMMC place with this offset
};

const ItemPlacement* FindItemByReadId(uint32_t readId);
const ItemPlacement* FindItemByWriteId(uint32_t writeId);

// The item's place in the given layout.
Place PlaceOf(const ItemPlacement& item, const StorageLayout& layout);

// Places of the records kept beside the typed items.
Place MotorHallCalibrationPlace(const StorageLayout& layout);
Place EngineerAdbFlagPlace(const StorageLayout& layout);
Place WriteProtectMarkerPlace(const StorageLayout& layout);
Place BatteryConfigWindowPlace(const StorageLayout& layout);
Place SecrecyConfigPlace(const StorageLayout& layout);

// Sizes of the records above.
inline constexpr uint32_t kMotorHallCalibrationSize = 24;
inline constexpr uint32_t kEngineerAdbFlagSize = 64;
inline constexpr uint32_t kWriteProtectMarkerSize = 8;
inline constexpr uint32_t kBatteryConfigWindowSize = 1024;
inline constexpr uint32_t kSecrecyConfigSize = 2048;

// Every row of the table, for walking it.
const ItemPlacement* ItemTableBegin();
const ItemPlacement* ItemTableEnd();

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
