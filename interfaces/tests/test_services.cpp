// Test implementations of the two interfaces.
#include "test_services.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace hidltest {

using ::android::hardware::Void;

// Hashes the bytes with 64-bit FNV-1a and puts the byte count in front, so two buffers give the
// same text only when their lengths match and their hashes collide. An empty buffer gives "0:"
// followed by the unchanged starting value.
std::string Digest(const void* data, size_t size) {
    // This is the FNV-1a offset basis. Each byte is XORed in before the multiply by the FNV prime,
    // and that order is what makes this FNV-1a rather than FNV-1.
    uint64_t h = 1469598103934665603ull;
    const auto* p = static_cast<const uint8_t*>(data);
    // Zero bytes are hashed like any other byte, so data with embedded zeros is digested over its
    // full length.
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    // 48 characters hold the longest result: up to 20 decimal digits for a 64-bit size, the colon,
    // 16 hex digits and the terminator.
    char text[48];
    snprintf(text, sizeof(text), "%zu:%016" PRIx64, size, h);
    return text;
}

// Every overload passes a pointer and a length, so strings are hashed by size() rather than up to
// their first zero byte. A std::string and a hidl_string with equal bytes therefore give equal
// digests, which lets a client compare its own Digest with the server's record line.
std::string Digest(const hidl_string& s) {
    return Digest(s.c_str(), s.size());
}
std::string Digest(const hidl_vec<uint8_t>& v) {
    return Digest(v.data(), v.size());
}
std::string Digest(const std::string& s) {
    return Digest(s.data(), s.size());
}
std::string Digest(const std::vector<uint8_t>& v) {
    return Digest(v.data(), v.size());
}

// Byte i is (seed*31 + i*7) mod 256. For seed 7 that gives 217, 224, 231, and so on, and byte 6
// wraps from 259 to 3. Because 7 is odd, i*7 runs through every residue mod 256, so any 256
// consecutive bytes hold exactly one zero byte.
std::vector<uint8_t> Pattern(uint32_t seed, size_t size) {
    std::vector<uint8_t> out(size);
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(seed * 31u + i * 7u);
    return out;
}

// Holds the same bytes as Pattern, built from the iterator range so that its zero bytes are kept.
std::string PatternString(uint32_t seed, size_t size) {
    std::vector<uint8_t> bytes = Pattern(seed, size);
    return std::string(bytes.begin(), bytes.end());
}

namespace answer {
// True when the sum is even. For example, typeId 1 with 3 data bytes and length 2 sums to 6 and
// gives true.
bool Save(uint32_t typeId, size_t dataSize, uint32_t length) {
    return (typeId + dataSize + length) % 2 == 0;
}
// Returns typeId % 1000 pattern bytes seeded with typeId. typeId 1234 gives 234 bytes, and any
// multiple of 1000 gives an empty vector.
std::vector<uint8_t> Read(uint32_t typeId) {
    return Pattern(typeId, typeId % 1000);
}
std::vector<uint8_t> BadBattery(uint32_t offset, uint32_t size) {
    // The requested size is capped at 200000 bytes, and offset only seeds the pattern.
    return Pattern(offset, std::min<uint32_t>(size, 200000));
}
int32_t SetBattery(uint32_t offset, uint32_t size, size_t dataSize) {
    // dataSize is truncated to 32 bits before the XOR. Offset 6, size 3 and 5 data bytes give
    // 6^3^5 = 0.
    return static_cast<int32_t>(offset ^ size ^ static_cast<uint32_t>(dataSize));
}
// Always the same 128 bytes, seeded with 7.
std::vector<uint8_t> ProductLine() {
    return Pattern(7, 128);
}
bool SetProductLine(uint32_t index, int32_t value) {
    // value is reinterpreted as unsigned, so index 1 with value -1 wraps to 0 and returns true.
    return (index + static_cast<uint32_t>(value)) % 2 == 0;
}
int32_t Camera(size_t nameSize, size_t dataSize, uint32_t offset, uint32_t length,
               bool deleteFirst) {
    // deleteFirst adds one, so the same call with and without it gives results that differ by one.
    // The size_t sum is truncated by the cast to int32_t.
    return static_cast<int32_t>(nameSize + dataSize + offset + length + (deleteFirst ? 1 : 0));
}
bool SaveSecrecy(size_t size) {
    // True only for odd sizes, so an empty config gives false.
    return size % 2 == 1;
}
int32_t Generate(uint32_t copies) {
    return static_cast<int32_t>(copies);
}
const std::string& ExportKey() {
    // The length 7 is passed explicitly so that the embedded zero bytes are part of the value. The
    // static is built once and returned by reference.
    static const std::string key("\0k\0e\0y\0", 7);
    return key;
}
std::string Translate(const std::string& command) {
    // Returns the bytes in reverse order: "abc" gives "cba", and an empty command gives an empty
    // string.
    return std::string(command.rbegin(), command.rend());
}
const std::string& F0Text() {
    // Built once, on the first call, from 70000 pattern bytes seeded with 5, and later calls
    // return the same object. Since 70000 exceeds 256, the text contains zero bytes.
    static const std::string text = PatternString(5, 70000);
    return text;
}
std::string Impedance() {
    // Four bytes ending in a zero byte; the explicit length keeps that last byte.
    return std::string("imp\0", 4);
}
int32_t Vibrate(uint32_t duration, uint32_t effect, uint32_t value) {
    // The sum is unsigned and wraps mod 2^32 before the cast to int32_t.
    return static_cast<int32_t>(duration + effect + value);
}
int32_t AgeVibrate(uint32_t value, uint32_t ageing) {
    // Computed in unsigned arithmetic. 9 and 4 give 5, while 4 and 9 wrap to 4294967291, which the
    // cast turns into -5 on two's-complement targets.
    return static_cast<int32_t>(value - ageing);
}
int32_t Dumpsys(const std::string& cmd, const std::string& arg1, const std::string& arg2) {
    // The cast happens before 1 is subtracted, so three empty strings give -1, and "ab", "c", ""
    // give 6 + 5 + 0 - 1 = 10.
    return static_cast<int32_t>(cmd.size() * 3 + arg1.size() * 5 + arg2.size() * 7) - 1;
}
}  // namespace answer

// ---------------------------------------------------------------------------------------------

void RecordingEngineer::record(const std::string& line) {
    // The count grows on every call even when the recorder is empty, so instances built with
    // nullptr still report calls().
    ++mCalls;
    if (mRecord) mRecord(line);
}

// Decimal text for the record lines.
static std::string U(uint32_t v) {
    return std::to_string(v);
}

Return<bool> RecordingEngineer::saveEngineerData(uint32_t typeId, const hidl_vec<uint8_t>& data,
                                                 uint32_t length) {
    // Each record line is the method name and its arguments joined by "|", with buffers written as
    // Digest text so that large data stays short.
    record("saveEngineerData|" + U(typeId) + "|" + Digest(data) + "|" + U(length));
    return answer::Save(typeId, data.size(), length);
}

Return<void> RecordingEngineer::readEngineerData(uint32_t typeId, readEngineerData_cb _hidl_cb) {
    record("readEngineerData|" + U(typeId));
    // The result is handed to the callback before the method returns, which is how HIDL methods
    // with reply callbacks deliver their values.
    _hidl_cb(answer::Read(typeId));
    return Void();
}

Return<bool> RecordingEngineer::getPartionWriteProtectState() {
    record("getPartionWriteProtectState");
    // Reads the value stored by setPartionWriteProtectState. It starts false, and apart from the
    // call count it is the only engineer state one call leaves for a later one.
    return mProtect.load();
}

Return<bool> RecordingEngineer::setPartionWriteProtectState(bool protect) {
    record(std::string("setPartionWriteProtectState|") + (protect ? "1" : "0"));
    // mProtect is atomic, so concurrent pool threads can store and load it without a lock.
    mProtect = protect;
    return true;
}

Return<void> RecordingEngineer::getBadBatteryConfig(uint32_t offset, uint32_t size,
                                                    getBadBatteryConfig_cb _hidl_cb) {
    record("getBadBatteryConfig|" + U(offset) + "|" + U(size));
    _hidl_cb(answer::BadBattery(offset, size));
    return Void();
}

Return<int32_t> RecordingEngineer::setBatteryBatteryConfig(uint32_t offset, uint32_t size,
                                                           const hidl_vec<uint8_t>& data) {
    record("setBatteryBatteryConfig|" + U(offset) + "|" + U(size) + "|" + Digest(data));
    return answer::SetBattery(offset, size, data.size());
}

Return<void> RecordingEngineer::getProductLineTestResult(getProductLineTestResult_cb _hidl_cb) {
    record("getProductLineTestResult");
    _hidl_cb(answer::ProductLine());
    return Void();
}

Return<bool> RecordingEngineer::setProductLineTestResult(uint32_t index, int32_t value) {
    // value is written signed through std::to_string, unlike index, which uses the unsigned U.
    record("setProductLineTestResult|" + U(index) + "|" + std::to_string(value));
    return answer::SetProductLine(index, value);
}

Return<bool> RecordingEngineer::resetProductLineTestResult() {
    record("resetProductLineTestResult");
    return true;
}

Return<int32_t> RecordingEngineer::saveCameraPersistParams(const hidl_string& fileName,
                                                           const hidl_vec<uint8_t>& data,
                                                           uint32_t offset, uint32_t length,
                                                           bool deleteFirst) {
    // The file name is recorded as a digest rather than raw text, and deleteFirst as "1" or "0".
    record("saveCameraPersistParams|" + Digest(fileName) + "|" + Digest(data) + "|" + U(offset) +
           "|" + U(length) + "|" + (deleteFirst ? "1" : "0"));
    return answer::Camera(fileName.size(), data.size(), offset, length, deleteFirst);
}

Return<void> RecordingEngineer::loadSecrecyConfig(loadSecrecyConfig_cb _hidl_cb) {
    record("loadSecrecyConfig");
    // Always replies with an empty vector, so the client sees a zero-length reply.
    _hidl_cb(hidl_vec<uint8_t>());
    return Void();
}

Return<bool> RecordingEngineer::saveSecrecyConfig(const hidl_string& config) {
    record("saveSecrecyConfig|" + Digest(config));
    return answer::SaveSecrecy(config.size());
}

Return<bool> RecordingEngineer::saveVelmoraUsageRecords(const hidl_string& filePath,
                                                        const hidl_string& rec) {
    record("saveVelmoraUsageRecords|" + Digest(filePath) + "|" + Digest(rec));
    // Always succeeds; the two strings appear only in the record line.
    return true;
}

Return<void> RecordingEngineer::readVelmoraUsageRecords(const hidl_string& filePath,
                                                        readVelmoraUsageRecords_cb _hidl_cb) {
    record("readVelmoraUsageRecords|" + Digest(filePath));
    std::string path(filePath);
    // Echoes the path's bytes back as the reply, so the client can check that the string crossed
    // in both directions.
    _hidl_cb(std::vector<uint8_t>(path.begin(), path.end()));
    return Void();
}

Return<int32_t> RecordingEngineer::generateAttkKeyPair(uint32_t copyCount) {
    record("generateAttkKeyPair|" + U(copyCount));
    return answer::Generate(copyCount);
}

Return<int32_t> RecordingEngineer::verifyAttkKeyPair() {
    record("verifyAttkKeyPair");
    // The result is a constant that does not depend on anything the client sent.
    return answer::kVerify;
}

Return<void> RecordingEngineer::exportAttkKeyPair(exportAttkKeyPair_cb _hidl_cb) {
    record("exportAttkKeyPair");
    // Replies with status 0 and the key that holds zero bytes, so the reply must keep its full
    // length.
    _hidl_cb(0, answer::ExportKey());
    return Void();
}

Return<void> RecordingEngineer::getDeviceId(getDeviceId_cb _hidl_cb) {
    record("getDeviceId");
    // Replies with kDeviceIdCode and an empty string.
    _hidl_cb(answer::kDeviceIdCode, "");
    return Void();
}

Return<void> RecordingEngineer::translateCommand(const hidl_string& command,
                                                 translateCommand_cb _hidl_cb) {
    record("translateCommand|" + Digest(command));
    _hidl_cb(answer::Translate(command));
    return Void();
}

Return<int32_t> RecordingEngineer::startF0Calibrate() {
    record("startF0Calibrate");
    return answer::kF0Calibrate;
}

Return<void> RecordingEngineer::getF0CalibrateResult(getF0CalibrateResult_cb _hidl_cb) {
    record("getF0CalibrateResult");
    // Replies with status 1 and the 70000-byte text, carrying a long string in a reply.
    _hidl_cb(1, answer::F0Text());
    return Void();
}

Return<void> RecordingEngineer::getImpedance(getImpedance_cb _hidl_cb) {
    record("getImpedance");
    // Replies with INT32_MAX together with the four-byte value that ends in a zero byte.
    _hidl_cb(INT32_MAX, answer::Impedance());
    return Void();
}

Return<int32_t> RecordingEngineer::startVibrate(uint32_t duration, uint32_t effectIndex,
                                                uint32_t value) {
    record("startVibrate|" + U(duration) + "|" + U(effectIndex) + "|" + U(value));
    return answer::Vibrate(duration, effectIndex, value);
}

Return<int32_t> RecordingEngineer::startAgeVibrate(uint32_t value, uint32_t ageing) {
    record("startAgeVibrate|" + U(value) + "|" + U(ageing));
    return answer::AgeVibrate(value, ageing);
}

// ---------------------------------------------------------------------------------------------

void RecordingBrain::record(const std::string& line) {
    ++mCalls;
    if (mRecord) mRecord(line);
}

Return<void> RecordingBrain::notifyAppResume(const hidl_string& packageName, uint32_t pid) {
    // The notify methods only record: the package name is digested and the pid is written in
    // decimal.
    record("notifyAppResume|" + Digest(packageName) + "|" + U(pid));
    return Void();
}

Return<void> RecordingBrain::notifyAppPause(const hidl_string& packageName, uint32_t pid) {
    record("notifyAppPause|" + Digest(packageName) + "|" + U(pid));
    return Void();
}

Return<void> RecordingBrain::notifyAppDied(const hidl_string& packageName, uint32_t pid) {
    record("notifyAppDied|" + Digest(packageName) + "|" + U(pid));
    return Void();
}

Return<int32_t> RecordingBrain::dumpsys(const hidl_string& cmd, const hidl_string& arg1,
                                        const hidl_string& arg2) {
    record("dumpsys|" + Digest(cmd) + "|" + Digest(arg1) + "|" + Digest(arg2));
    // The hidl_string arguments convert to std::string for answer::Dumpsys.
    return answer::Dumpsys(cmd, arg1, arg2);
}

}  // namespace hidltest
