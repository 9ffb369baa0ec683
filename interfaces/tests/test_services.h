// Implementations of IEngineer and IVelmoraBrain for tests. Each call is recorded as one
// line ("method|arg|arg...", strings and vectors as their size and digest) through a
// recorder, and every result is computed from the arguments by the Answer functions below,
// so that a client can check both directions of a round trip.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <hidl/HidlSupport.h>
#include <vendor/velmora/hardware/brain/1.0/IVelmoraBrain.h>
#include <vendor/velmora/zezodazoz/engineer/1.0/IEngineer.h>

namespace hidltest {

using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using Recorder = std::function<void(const std::string&)>;

// "<size>:<64-bit FNV-1a in hex>".
std::string Digest(const void* data, size_t size);
// Each overload reduces to the pointer-and-length form above, so equal bytes digest equally
// whatever container holds them.
std::string Digest(const hidl_string& s);
std::string Digest(const hidl_vec<uint8_t>& v);
std::string Digest(const std::string& s);
std::string Digest(const std::vector<uint8_t>& v);

// size bytes depending on seed, zero bytes included.
std::vector<uint8_t> Pattern(uint32_t seed, size_t size);
std::string PatternString(uint32_t seed, size_t size);

// Results of the engineering implementation.
namespace answer {
// Each answer function depends only on its arguments, so a test can compute the expected result
// locally and compare it with what came back across the transport.
bool Save(uint32_t typeId, size_t dataSize, uint32_t length);
std::vector<uint8_t> Read(uint32_t typeId);
std::vector<uint8_t> BadBattery(uint32_t offset, uint32_t size);
int32_t SetBattery(uint32_t offset, uint32_t size, size_t dataSize);
std::vector<uint8_t> ProductLine();
bool SetProductLine(uint32_t index, int32_t value);
int32_t Camera(size_t nameSize, size_t dataSize, uint32_t offset, uint32_t length,
               bool deleteFirst);
bool SaveSecrecy(size_t size);
int32_t Generate(uint32_t copies);
constexpr int32_t kVerify = -1000;
// Returns a reference to a function-local static that lives for the rest of the program.
const std::string& ExportKey();  // holds zero bytes
constexpr int32_t kDeviceIdCode = -10;
std::string Translate(const std::string& command);
// INT32_MIN is the smallest int32_t value, so returning it exercises the sign bit.
constexpr int32_t kF0Calibrate = INT32_MIN;
// 70000 pattern bytes, built on the first call.
const std::string& F0Text();  // long
std::string Impedance();
int32_t Vibrate(uint32_t duration, uint32_t effect, uint32_t value);
int32_t AgeVibrate(uint32_t value, uint32_t ageing);
int32_t Dumpsys(const std::string& cmd, const std::string& arg1, const std::string& arg2);
}  // namespace answer

// Implements every IEngineer method by recording the call and returning the matching answer
// result. Apart from the call count, the only state one call leaves for another is the
// write-protect flag that setPartionWriteProtectState stores and getPartionWriteProtectState
// returns.
class RecordingEngineer : public ::vendor::velmora::zezodazoz::engineer::V1_0::IEngineer {
  public:
    // The recorder may be empty (nullptr), and then calls are only counted.
    explicit RecordingEngineer(Recorder recorder) : mRecord(std::move(recorder)) {}

    Return<bool> saveEngineerData(uint32_t typeId, const hidl_vec<uint8_t>& data,
                                  uint32_t length) override;
    Return<void> readEngineerData(uint32_t typeId, readEngineerData_cb _hidl_cb) override;
    Return<bool> getPartionWriteProtectState() override;
    Return<bool> setPartionWriteProtectState(bool protect) override;
    Return<void> getBadBatteryConfig(uint32_t offset, uint32_t size,
                                     getBadBatteryConfig_cb _hidl_cb) override;
    Return<int32_t> setBatteryBatteryConfig(uint32_t offset, uint32_t size,
                                            const hidl_vec<uint8_t>& data) override;
    Return<void> getProductLineTestResult(getProductLineTestResult_cb _hidl_cb) override;
    Return<bool> setProductLineTestResult(uint32_t index, int32_t value) override;
    Return<bool> resetProductLineTestResult() override;
    Return<int32_t> saveCameraPersistParams(const hidl_string& fileName,
                                            const hidl_vec<uint8_t>& data, uint32_t offset,
                                            uint32_t length, bool deleteFirst) override;
    Return<void> loadSecrecyConfig(loadSecrecyConfig_cb _hidl_cb) override;
    Return<bool> saveSecrecyConfig(const hidl_string& config) override;
    Return<bool> saveVelmoraUsageRecords(const hidl_string& filePath,
                                         const hidl_string& record) override;
    Return<void> readVelmoraUsageRecords(const hidl_string& filePath,
                                         readVelmoraUsageRecords_cb _hidl_cb) override;
    Return<int32_t> generateAttkKeyPair(uint32_t copyCount) override;
    Return<int32_t> verifyAttkKeyPair() override;
    Return<void> exportAttkKeyPair(exportAttkKeyPair_cb _hidl_cb) override;
    Return<void> getDeviceId(getDeviceId_cb _hidl_cb) override;
    Return<void> translateCommand(const hidl_string& command,
                                  translateCommand_cb _hidl_cb) override;
    Return<int32_t> startF0Calibrate() override;
    Return<void> getF0CalibrateResult(getF0CalibrateResult_cb _hidl_cb) override;
    Return<void> getImpedance(getImpedance_cb _hidl_cb) override;
    Return<int32_t> startVibrate(uint32_t duration, uint32_t effectIndex, uint32_t value) override;
    Return<int32_t> startAgeVibrate(uint32_t value, uint32_t ageing) override;

    // Number of methods called so far on this object, including calls made while the recorder is
    // empty.
    int calls() const { return mCalls.load(); }

  private:
    // Shared by all methods: it counts the call, then forwards the line to mRecord if one is set.
    void record(const std::string& line);

    Recorder mRecord;
    // Atomic, so calls running on several pool threads are counted without a lock.
    std::atomic<int> mCalls{0};
    std::atomic<bool> mProtect{false};
};

// Uses the same recording scheme for IVelmoraBrain: the three notify methods only record, and
// dumpsys also returns answer::Dumpsys.
class RecordingBrain : public ::vendor::velmora::hardware::brain::V1_0::IVelmoraBrain {
  public:
    explicit RecordingBrain(Recorder recorder) : mRecord(std::move(recorder)) {}

    Return<void> notifyAppResume(const hidl_string& packageName, uint32_t pid) override;
    Return<void> notifyAppPause(const hidl_string& packageName, uint32_t pid) override;
    Return<void> notifyAppDied(const hidl_string& packageName, uint32_t pid) override;
    Return<int32_t> dumpsys(const hidl_string& cmd, const hidl_string& arg1,
                            const hidl_string& arg2) override;

    int calls() const { return mCalls.load(); }

  private:
    void record(const std::string& line);

    Recorder mRecord;
    std::atomic<int> mCalls{0};
};

}  // namespace hidltest
