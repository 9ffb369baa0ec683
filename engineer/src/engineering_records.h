// The engineering records kept beside the typed items: the partition write-protect marker, the
// battery configuration window, the product-line test results, camera parameter files and the
// secrecy configuration. (Usage records: usage_records.h.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage_layout.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

// True only when the 8 marker bytes were read and hold the decimal marker value.
bool GetWriteProtectState(const StorageLayout& layout);
// Writes the marker (true) or 8 zero bytes (false); true when all 8 bytes were written.
bool SetWriteProtectState(const StorageLayout& layout, bool protect);

// `size` bytes at `offset` of the battery window, or empty when offset + size exceeds 1023 or
// fewer bytes were read.
std::vector<uint8_t> GetBatteryConfig(const StorageLayout& layout, uint32_t offset, uint32_t size);
// Writes the first `size` bytes of `data` at `offset` of the window when offset + size < 1024
// and `data` holds them: gives `size` or -1. Otherwise 0.
int32_t SetBatteryConfig(const StorageLayout& layout, uint32_t offset, uint32_t size,
                         const std::vector<uint8_t>& data);

inline constexpr size_t kProductLineResultCount = 128;
// The 128 results; creates the file with zeros when it cannot be read. Zeros unless all 128
// bytes were read.
std::vector<uint8_t> GetProductLineTestResult();
// Sets result `index` (0..127) to the low byte of `value` (at most 255). True when all 128
// bytes were written back.
bool SetProductLineTestResult(uint32_t index, int32_t value);
bool ResetProductLineTestResult();

// Writes the first `length` bytes of `data` at `offset` of the camera parameter file `name`,
// optionally removing the file first. Returns the bytes written or -1 (bad name, failed
// removal, too little data, failed write).
int32_t SaveCameraPersistParams(const std::string& name, const std::vector<uint8_t>& data,
                                uint32_t offset, uint32_t length, bool deleteFirst);

// Always 2048 bytes: what was read, then zeros.
std::vector<uint8_t> LoadSecrecyConfig(const StorageLayout& layout);
// Stores `text` as a zero-padded 2048-byte record and republishes the adb state property.
// True when all 2048 bytes were written.
bool SaveSecrecyConfig(const StorageLayout& layout, const std::string& text);

// True when the text before the first zero byte of `bytes` asks for encrypted adb.
bool SecrecyConfigEncryptsAdb(const char* bytes, size_t size);

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
