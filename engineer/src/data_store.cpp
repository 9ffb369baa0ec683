// Reads and writes typed engineering items by numeric ID. Reads and writes look up an item's
// placement through separate ID tables (FindItemByReadId, FindItemByWriteId), resolve it to a
// Place with PlaceOf, and do the I/O through the file_io helpers. A save checks, in order:
// non-empty data, the global length cap and agreement with the vector size, the item's own bounds,
// the serial-number cap, and finally that the item has a place.
#define LOG_TAG "VurnEngineerService"

#include "data_store.h"

#include <log/log.h>

#include "file_io.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

namespace {

// Applied before the item lookup, so a length of 5000 is refused even for an item whose own
// maximum is higher.
constexpr uint32_t kMaxSaveLength = 4096;
constexpr uint32_t kSerialNumberWriteId = 1000058;
constexpr uint32_t kSerialNumberMaxLength = 64;
constexpr uint32_t kMotorHallCalibrationWriteId = 1000030;
constexpr uint32_t kWriteOnlyItem1000052 = 1000052;

// An item with no place in the layout still yields `item.size` zeros rather than an empty vector,
// so callers always get a fixed size.
std::vector<uint8_t> ReadReserved(const ItemPlacement& item, const Place& place) {
    std::vector<uint8_t> bytes(item.size, 0);
    int count = 0;
    if (place.exists()) count = readInterface(place.path, place.offset, bytes.data(), item.size);
    ALOGD("%s count=%d", item.reader, count);
    // All or nothing: reading 10 of 16 bytes gives 16 zeros.
    if (count != static_cast<int>(item.size)) bytes.assign(item.size, 0);
    return bytes;
}

// No `place.exists()` test here; a failed open makes readInterface return -1, which becomes an
// empty vector.
std::vector<uint8_t> ReadProcText(const ItemPlacement& item, const Place& place) {
    std::vector<uint8_t> bytes(item.size, 0);
    int count = readInterface(place.path, place.offset, bytes.data(), item.size);
    ALOGD("%s count=%d", item.reader, count);
    // Example: 5 bytes read for a 64-byte item give 5 bytes.
    bytes.resize(count > 0 ? static_cast<size_t>(count) : 0);
    return bytes;
}

}  // namespace

std::vector<uint8_t> ReadEngineerItem(const StorageLayout& layout, uint32_t typeId) {
    const ItemPlacement* item = FindItemByReadId(typeId);
    if (item == nullptr) return {};
    Place place = PlaceOf(*item, layout);
    // Any source other than kProcText is handled as reserved storage.
    if (item->source == ItemSource::kProcText) return ReadProcText(*item, place);
    return ReadReserved(*item, place);
}

bool SaveEngineerItem(const StorageLayout& layout, uint32_t typeId,
                      const std::vector<uint8_t>& data, uint32_t length) {
    if (data.empty()) {
        ALOGE("invalid engineerData");
        return false;
    }
    ALOGD("saveEngineerData type = %d, length = %d, size = %zu", static_cast<int>(typeId),
          static_cast<int>(length), data.size());
    // `length` must equal the vector size: a 10-byte vector sent with length 8 is refused.
    if (length > kMaxSaveLength || length != data.size()) {
        ALOGE("data size error");
        return false;
    }
    const ItemPlacement* item = FindItemByWriteId(typeId);
    if (item == nullptr) return false;
    // The item's bounds are inclusive at both ends.
    if (length < item->minWriteLength || length > item->maxWriteLength) return false;
    // The serial number is capped at 64 bytes on top of its item bounds.
    if (typeId == kSerialNumberWriteId && length > kSerialNumberMaxLength) {
        ALOGE("invalid serial no");
        return false;
    }
    Place place = PlaceOf(*item, layout);
    if (!place.exists()) {
        // Both branches return false; for these two IDs the missing place only adds a log line.
        if (typeId == kMotorHallCalibrationWriteId || typeId == kWriteOnlyItem1000052) {
            ALOGD("do nothing");
        }
        return false;
    }
    // Here `length` is at least 1 and writeInterface returns either `length` or -1, so `> 0` means
    // every byte was written. The file must already exist.
    return writeInterface(place.path, place.offset, data.data(), length) > 0;
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
