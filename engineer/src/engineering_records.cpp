// Keeps the engineering records that are not typed items: the write-protect marker, the battery
// window, the product-line result file, camera parameter files and the secrecy configuration.
// Layout-dependent records get their Place from storage_layout helpers; the result file and the
// camera directory are fixed paths. All I/O goes through file_io, and every write that may create
// a file uses writeInterfaceAutoCreate, which also syncs. Saving the secrecy configuration also
// republishes the adb state property.
#define LOG_TAG "VurnEngineerService"

#include "engineering_records.h"

#include <cutils/properties.h>
#include <log/log.h>
#include <platform/root.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engineer_settings.h"
#include "file_io.h"
#include "path_rules.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

namespace {

// A read needs offset + size <= 1023: offset 1000 with size 23 is allowed, size 24 is refused.
constexpr uint32_t kBatteryReadLimit = 1023;
constexpr size_t kMaxCameraPathLength = 255;
// Matched as a plain substring anywhere before the first zero byte.
constexpr char kEncryptAdb[] = "encrypt_adb=true";

}  // namespace

bool GetWriteProtectState(const StorageLayout& layout) {
    Place place = WriteProtectMarkerPlace(layout);
    // The extra zero byte ends the buffer, so the `%s` log and atoi stop inside it even when every
    // marker byte was read.
    char state[kWriteProtectMarkerSize + 1] = {};
    int count = readInterface(place.path, place.offset, state, kWriteProtectMarkerSize);
    ALOGD("getPartionWriteProtectState wpState=%s", state);
    // atoi parses only the leading digits, so any other digits, or zero bytes, fail the
    // comparison.
    return count == static_cast<int>(kWriteProtectMarkerSize) && atoi(state) == kWriteProtectMarker;
}

bool SetWriteProtectState(const StorageLayout& layout, bool protect) {
    char marker[kWriteProtectMarkerSize + 1] = {};
    // When unprotecting, the marker stays all zeros, which atoi later reads as 0.
    if (protect) snprintf(marker, sizeof(marker), "%d", kWriteProtectMarker);
    Place place = WriteProtectMarkerPlace(layout);
    return writeInterface(place.path, place.offset, marker, kWriteProtectMarkerSize) ==
           static_cast<int>(kWriteProtectMarkerSize);
}

std::vector<uint8_t> GetBatteryConfig(const StorageLayout& layout, uint32_t offset, uint32_t size) {
    // The sum is done in 64 bits so that an offset near UINT32_MAX cannot wrap around and pass the
    // check.
    if (static_cast<uint64_t>(offset) + size > kBatteryReadLimit) {
        ALOGD("getBadBatteryConfig invalid parameter");
        return {};
    }
    Place place = BatteryConfigWindowPlace(layout);
    std::vector<uint8_t> bytes(size, 0);
    int count =
        readInterface(place.path, place.offset + static_cast<int32_t>(offset), bytes.data(), size);
    // A short read gives an empty vector, never a partial one.
    if (count != static_cast<int>(size)) return {};
    return bytes;
}

int32_t SetBatteryConfig(const StorageLayout& layout, uint32_t offset, uint32_t size,
                         const std::vector<uint8_t>& data) {
    // The bound here is kBatteryConfigWindowSize with `>=`, not the read limit. A refusal returns
    // 0, which is different from writeInterface's -1.
    if (static_cast<uint64_t>(offset) + size >= kBatteryConfigWindowSize || data.size() < size) {
        return 0;
    }
    Place place = BatteryConfigWindowPlace(layout);
    // Returns `size` or -1; with size 0 the write succeeds and returns 0, the same value as a
    // refusal.
    return writeInterface(place.path, place.offset + static_cast<int32_t>(offset), data.data(),
                          size);
}

std::vector<uint8_t> GetProductLineTestResult() {
    std::vector<uint8_t> results(kProductLineResultCount, 0);
    int res = 0;
    // When the file cannot be opened or read, it is created with zeros so that later reads
    // succeed; `res` is only logged.
    int count = readInterface(kProductLineResultFile, 0, results.data(), results.size());
    if (count < 0) {
        std::vector<uint8_t> zeros(kProductLineResultCount, 0);
        res = writeInterfaceAutoCreate(kProductLineResultFile, 0, zeros.data(), zeros.size());
        count = 0;
    }
    ALOGD("getProductLineTestResult count=%d, res=%d", count, res);
    // A partial read gives all zeros.
    if (count != static_cast<int>(kProductLineResultCount)) results.assign(results.size(), 0);
    return results;
}

bool SetProductLineTestResult(uint32_t index, int32_t value) {
    // Negative values pass: -1 & 0xFF stores 255, while 256 is refused.
    if (index >= kProductLineResultCount || value > 255) {
        ALOGD("setProductLineTestResult invalid parameter");
        return false;
    }
    std::vector<uint8_t> results(kProductLineResultCount, 0);
    // A short or failed read leaves the rest zero.
    readInterface(kProductLineResultFile, 0, results.data(), results.size());
    results[index] = static_cast<uint8_t>(value & 0xFF);
    // The whole 128-byte block is written back, so the other results are kept.
    int res = writeInterfaceAutoCreate(kProductLineResultFile, 0, results.data(), results.size());
    ALOGD("setProductLineTestResult res=%d", res);
    return res > 0;
}

bool ResetProductLineTestResult() {
    std::vector<uint8_t> zeros(kProductLineResultCount, 0);
    // Resetting creates the file if it is missing.
    return writeInterfaceAutoCreate(kProductLineResultFile, 0, zeros.data(), zeros.size()) > 0;
}

int32_t SaveCameraPersistParams(const std::string& name, const std::vector<uint8_t>& data,
                                uint32_t offset, uint32_t length, bool deleteFirst) {
    // The length limit counts the directory prefix too; the name is refused whenever
    // HasParentComponent reports it.
    std::string path = std::string(kCameraParamDir) + "/" + name;
    if (path.size() > kMaxCameraPathLength || HasParentComponent(name)) {
        ALOGE("invalid path");
        return -1;
    }
    if (deleteFirst) {
        std::string real = platform::RootPath(path);
        // A missing file is not an error. The removal happens before the data-size check, so a
        // request that then fails on size still removes the file.
        if (::access(real.c_str(), F_OK) == 0 && ::remove(real.c_str()) != 0) {
            ALOGE("delete %s failed, %s", path.c_str(), strerror(errno));
            return -1;
        }
    }
    if (data.size() < length) {
        ALOGE("invalid size, %zu:%d", data.size(), static_cast<int>(length));
        return -1;
    }
    // Created with the default mode 0664 and synced.
    return writeInterfaceAutoCreate(path, static_cast<int32_t>(offset), data.data(), length);
}

bool SecrecyConfigEncryptsAdb(const char* bytes, size_t size) {
    // strnlen bounds the scan to `size` even when there is no zero byte.
    std::string text(bytes, strnlen(bytes, size));
    return text.find(kEncryptAdb) != std::string::npos;
}

std::vector<uint8_t> LoadSecrecyConfig(const StorageLayout& layout) {
    std::vector<uint8_t> record(kSecrecyConfigSize, 0);
    Place place = SecrecyConfigPlace(layout);
    // A short read keeps the bytes that were read, with zeros after them; only a failure (negative
    // count) zeroes everything.
    int count = readInterface(place.path, place.offset, record.data(), record.size());
    ALOGD("%s count = %d", "loadSecrecyConfig", count);
    if (count < 0) record.assign(record.size(), 0);
    return record;
}

bool SaveSecrecyConfig(const StorageLayout& layout, const std::string& text) {
    // A text of exactly 2048 bytes fits with no terminating zero; the adb check below is bounded
    // by size.
    if (text.size() > kSecrecyConfigSize) {
        ALOGE("%s invalid config size", "saveSecrecyConfig");
        return false;
    }
    // The zero padding lets a shorter text overwrite the whole of a longer previous configuration.
    std::vector<char> record(kSecrecyConfigSize, 0);
    memcpy(record.data(), text.data(), text.size());
    Place place = SecrecyConfigPlace(layout);
    int count;
    // The integrated layout may create the file with owner-and-group mode; the other layout writes
    // only to an existing target.
    if (layout.reserveIntegrate) {
        count = writeInterfaceAutoCreate(place.path, place.offset, record.data(), record.size(),
                                         kSecrecyConfigMode);
    } else {
        count = writeInterface(place.path, place.offset, record.data(), record.size());
    }
    // The property is set from the padded record whether or not the write succeeded.
    property_set(kPropAdbState, SecrecyConfigEncryptsAdb(record.data(), record.size()) ? "1" : "0");
    ALOGD("%s count = %d", "saveSecrecyConfig", count);
    return count == static_cast<int>(kSecrecyConfigSize);
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
