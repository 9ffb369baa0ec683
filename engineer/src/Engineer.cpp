// Serves the engineer HIDL interface by passing each call through to helper functions and
// converting between HIDL and standard types on the way. The constructor runs the startup step
// once and keeps the layout it returns, which the partition-backed calls (engineer items, write
// protect, battery config, secrecy config) all take; usage records go to a store built from
// settings. Each callback-style method builds its result in a local, hands it to the callback
// before returning Void, and wraps it without copying, so the local must live until the callback
// has returned.
#define LOG_TAG "VurnEngineerService"

#include "Engineer.h"

#include <log/log.h>

#include "command_translation.h"
#include "data_store.h"
#include "engineering_records.h"
#include "soter_calls.h"
#include "startup.h"
#include "vibrator.h"

namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation {

using ::android::hardware::Void;

namespace {

// setToExternal with shouldOwn false makes the hidl_vec point into `bytes` without copying, so it
// is valid only while that vector lives.
hidl_vec<uint8_t> ToHidl(const std::vector<uint8_t>& bytes) {
    hidl_vec<uint8_t> out;
    out.setToExternal(const_cast<uint8_t*>(bytes.data()), bytes.size(), false);
    return out;
}

// Copies the HIDL buffer into an owned vector, so the helpers never hold a pointer into the
// caller's data.
std::vector<uint8_t> FromHidl(const hidl_vec<uint8_t>& bytes) {
    return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// Like the vector overload, this borrows `text`'s buffer rather than copying it.
hidl_string ToHidl(const std::string& text) {
    hidl_string out;
    out.setToExternal(text.data(), text.size());
    return out;
}

}  // namespace

// RunStartup runs once per service object, and every layout-taking call below reuses its result.
Engineer::Engineer() : layout_(RunStartup()), usage_records_(UsageRecordStore::FromSettings()) {}

Engineer::~Engineer() {
    ALOGD("exit here");
}

Return<bool> Engineer::saveEngineerData(uint32_t typeId, const hidl_vec<uint8_t>& data,
                                        uint32_t length) {
    // The length argument is passed through as given, separately from the copied data.
    return SaveEngineerItem(layout_, typeId, FromHidl(data), length);
}

Return<void> Engineer::readEngineerData(uint32_t typeId, readEngineerData_cb _hidl_cb) {
    std::vector<uint8_t> bytes = ReadEngineerItem(layout_, typeId);
    // `bytes` outlives the callback, which is what the borrowing ToHidl needs.
    _hidl_cb(ToHidl(bytes));
    return Void();
}

Return<bool> Engineer::getPartionWriteProtectState() {
    return GetWriteProtectState(layout_);
}

Return<bool> Engineer::setPartionWriteProtectState(bool protect) {
    return SetWriteProtectState(layout_, protect);
}

Return<void> Engineer::getBadBatteryConfig(uint32_t offset, uint32_t size,
                                           getBadBatteryConfig_cb _hidl_cb) {
    // Offset and size go to the helper unchanged; the returned vector is whatever it read.
    std::vector<uint8_t> bytes = GetBatteryConfig(layout_, offset, size);
    _hidl_cb(ToHidl(bytes));
    return Void();
}

Return<int32_t> Engineer::setBatteryBatteryConfig(uint32_t offset, uint32_t size,
                                                  const hidl_vec<uint8_t>& data) {
    return SetBatteryConfig(layout_, offset, size, FromHidl(data));
}

Return<void> Engineer::getProductLineTestResult(getProductLineTestResult_cb _hidl_cb) {
    // This call and the two setters below work without the layout.
    std::vector<uint8_t> bytes = GetProductLineTestResult();
    _hidl_cb(ToHidl(bytes));
    return Void();
}

Return<bool> Engineer::setProductLineTestResult(uint32_t index, int32_t value) {
    return SetProductLineTestResult(index, value);
}

Return<bool> Engineer::resetProductLineTestResult() {
    return ResetProductLineTestResult();
}

Return<int32_t> Engineer::saveCameraPersistParams(const hidl_string& name,
                                                  const hidl_vec<uint8_t>& data, uint32_t offset,
                                                  uint32_t length, bool deleteFirst) {
    // The name, offset, length and delete flag are forwarded unchanged and the helper's int code
    // returned.
    return SaveCameraPersistParams(name, FromHidl(data), offset, length, deleteFirst);
}

Return<void> Engineer::loadSecrecyConfig(loadSecrecyConfig_cb _hidl_cb) {
    std::vector<uint8_t> bytes = LoadSecrecyConfig(layout_);
    _hidl_cb(ToHidl(bytes));
    return Void();
}

Return<bool> Engineer::saveSecrecyConfig(const hidl_string& config) {
    return SaveSecrecyConfig(layout_, config);
}

Return<bool> Engineer::saveVelmoraUsageRecords(const hidl_string& path, const hidl_string& record) {
    // Both usage-record calls go through the store built in the constructor.
    return usage_records_.Save(path, record);
}

Return<void> Engineer::readVelmoraUsageRecords(const hidl_string& path,
                                               readVelmoraUsageRecords_cb _hidl_cb) {
    std::vector<uint8_t> bytes = usage_records_.Read(path);
    _hidl_cb(ToHidl(bytes));
    return Void();
}

Return<int32_t> Engineer::generateAttkKeyPair(uint32_t copyCount) {
    // copyCount is forwarded; the int result is the helper's code.
    return SoterGenerateAttkKeyPair(copyCount);
}

Return<int32_t> Engineer::verifyAttkKeyPair() {
    return SoterVerifyAttkKeyPair();
}

Return<void> Engineer::exportAttkKeyPair(exportAttkKeyPair_cb _hidl_cb) {
    SoterResult result = SoterExportAttkPublicKey();
    // The code and text come back together in one result and are passed to the callback as a pair.
    _hidl_cb(result.code, ToHidl(result.text));
    return Void();
}

Return<void> Engineer::getDeviceId(getDeviceId_cb _hidl_cb) {
    SoterResult result = SoterGetDeviceId();
    _hidl_cb(result.code, ToHidl(result.text));
    return Void();
}

Return<void> Engineer::translateCommand(const hidl_string& command, translateCommand_cb _hidl_cb) {
    // `clear` is kept in a named local because the callback receives a borrowed view of it.
    std::string clear = TranslateCommand(command);
    _hidl_cb(ToHidl(clear));
    return Void();
}

Return<int32_t> Engineer::startF0Calibrate() {
    return StartF0Calibrate();
}

Return<void> Engineer::getF0CalibrateResult(getF0CalibrateResult_cb _hidl_cb) {
    NodeText result = GetF0CalibrateResult();
    _hidl_cb(result.code, ToHidl(result.text));
    return Void();
}

Return<void> Engineer::getImpedance(getImpedance_cb _hidl_cb) {
    NodeText result = GetImpedance();
    _hidl_cb(result.code, ToHidl(result.text));
    return Void();
}

// All three values are passed through unchanged to the vibrator helper.
Return<int32_t> Engineer::startVibrate(uint32_t duration, uint32_t effectIndex, uint32_t third) {
    return StartVibrate(duration, effectIndex, third);
}

Return<int32_t> Engineer::startAgeVibrate(uint32_t first, uint32_t value) {
    return StartAgeVibrate(first, value);
}

}  // namespace vendor::velmora::zezodazoz::engineer::V1_0::implementation
