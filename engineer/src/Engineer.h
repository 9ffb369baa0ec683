// The engineering-mode service object: serves IEngineer over the storage, records, SOTER,
// command translation and vibrator code of this folder.
#pragma once

#include <vendor/velmora/zezodazoz/engineer/1.0/IEngineer.h>

#include "storage_layout.h"
#include "usage_records.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;

// Each method overrides one method of the HIDL interface IEngineer. Each Return<void> method
// delivers its result through the `_hidl_cb` callback it is given, as HIDL expects for vector and
// string results, instead of returning it.
class Engineer : public IEngineer {
  public:
    // Runs the start-up steps (layout choice, adb properties, motor hall calibration).
    Engineer();
    // Virtual through IEngineer, so releasing the service through an interface pointer still runs
    // this destructor.
    ~Engineer() override;

    // The HIDL vector already carries its own size, so `length` is a second, separate count that a
    // caller can set to a different value.
    Return<bool> saveEngineerData(uint32_t typeId, const hidl_vec<uint8_t>& data,
                                  uint32_t length) override;
    Return<void> readEngineerData(uint32_t typeId, readEngineerData_cb _hidl_cb) override;
    Return<bool> getPartionWriteProtectState() override;
    Return<bool> setPartionWriteProtectState(bool protect) override;
    Return<void> getBadBatteryConfig(uint32_t offset, uint32_t size,
                                     getBadBatteryConfig_cb _hidl_cb) override;
    // The interface names the battery getter and setter differently (`getBadBatteryConfig`,
    // `setBatteryBatteryConfig`); both names must match IEngineer exactly for the overrides to
    // compile.
    Return<int32_t> setBatteryBatteryConfig(uint32_t offset, uint32_t size,
                                            const hidl_vec<uint8_t>& data) override;
    Return<void> getProductLineTestResult(getProductLineTestResult_cb _hidl_cb) override;
    Return<bool> setProductLineTestResult(uint32_t index, int32_t value) override;
    Return<bool> resetProductLineTestResult() override;
    Return<int32_t> saveCameraPersistParams(const hidl_string& name, const hidl_vec<uint8_t>& data,
                                            uint32_t offset, uint32_t length,
                                            bool deleteFirst) override;
    // The secrecy configuration is loaded as a byte vector through the callback but saved from a
    // string.
    Return<void> loadSecrecyConfig(loadSecrecyConfig_cb _hidl_cb) override;
    Return<bool> saveSecrecyConfig(const hidl_string& config) override;
    Return<bool> saveVelmoraUsageRecords(const hidl_string& path,
                                         const hidl_string& record) override;
    Return<void> readVelmoraUsageRecords(const hidl_string& path,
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
    Return<int32_t> startVibrate(uint32_t duration, uint32_t effectIndex, uint32_t third) override;
    Return<int32_t> startAgeVibrate(uint32_t first, uint32_t value) override;

  private:
    // Fixed before the object is registered, so no call ever sees another layout.
    const StorageLayout layout_;
    // Declared after `layout_`, so C++ constructs it after the layout. Being const, only its const
    // members can be called through this object, and, like the layout, it is fixed once
    // construction ends.
    const UsageRecordStore usage_records_;
};

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
