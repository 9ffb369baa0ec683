// Typed engineering items, read and written by numeric type ID at their place in the layout.
#pragma once

#include <cstdint>
#include <vector>

#include "storage_layout.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

// Reads the item whose read ID is `typeId`. A reserved item gives exactly its size: the stored
// bytes when all were read, zeros otherwise (short read, failure, no place in the layout). A
// /proc text gives exactly the bytes read, empty on failure. An unknown ID gives an empty vector.
std::vector<uint8_t> ReadEngineerItem(const StorageLayout& layout, uint32_t typeId);

// Writes the first `length` bytes of `data` to the item whose write ID is `typeId`. True only
// when the length fits the item's rule, the item has a place in the layout and every byte was
// written. Radio files are never created.
bool SaveEngineerItem(const StorageLayout& layout, uint32_t typeId,
                      const std::vector<uint8_t>& data, uint32_t length);

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
