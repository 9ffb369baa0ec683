// The frequency selector of one app: once per frame it picks the cheapest operating point
// (cluster, CPU frequency, DDR frequency) whose modelled runtime fits the frame's time budget and
// applies it as ControlDaemon requests.
//
// The model (power table, package mapping and weight table under /vendor/etc/ais/) is read once
// in the constructor and read-only afterwards. The calibrator steers the choice through the DDR
// mode, the CPU mode, the lock period and the CPU scale-back (ISelectorOps); the DDR and boost
// modes are also user settings registered with the settings centre.
//
// Threads: Update runs on the app's worker thread; SetDdrMode and SetBoostMode also run on the
// dumpsys binder thread (through the settings centre) and share the selector's mutex with Update.
// ChangeCpuMode, SetLockPeriod and ScaleBackCpuFreq run on the worker thread. OnResume runs on a
// binder thread and takes the mutex only for the fields it resets, registering outside it.
#pragma once

#include <ControlDaemon.h>
#include <utils/RefBase.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CharacterDevice.h"
#include "PerfRecords.h"
#include "SelectorChoice.h"
#include "SelectorOps.h"
#include "SelectorProperties.h"
#include "SelectorTypes.h"

namespace android {
namespace durazozavid {

class Selector : public LightRefBase<Selector>, public ISelectorOps {
  public:
    static constexpr int32_t kDefaultBoostMode = 0;
    static constexpr uint32_t kDefaultLockPeriod = 300000;
    static constexpr unsigned int kReleaseTimeout = 0xFFFFFFFFu;

    // Reads the tables for `package`, joins control group 1, registers the user settings and
    // writes the boost mode ("0") to the kernel module's fps_boost_enable.
    explicit Selector(const std::string& package);
    ~Selector() override;

    // Chooses and applies the operating point for `predicted` (inst, cachemiss_L2/L3, ddr_freq)
    // within allowTime_ms, and fills its selection fields.
    void Update(float allowTime_ms, PREDICTION_DATA& predicted);

    // ISelectorOps
    unsigned int ScaleBackCpuFreq(unsigned int cpuFreq) const override;
    float CalculateRuntime_us(const CpuDdrInfo& point, const SelectorInput& input) const override;
    void SetDdrMode(const std::string& value) override;
    void ChangeCpuMode(int mode) override { cpuMode_.store(mode); }
    void SetLockPeriod(unsigned int period) override {
        lockPeriod_.store(period == 0 ? kDefaultLockPeriod : period);
    }

    // User-setting action: "0" or "1" (or a reset word) to fps_boost_enable.
    void SetBoostMode(const std::string& value);
    void OnResume();
    void OnPause();

    // The DDR bound of the current mode for an average DDR frequency (0: no bound).
    int GetDdrBound(const unsigned int& ddrAvg) const;
    // The first level strictly above target among all but the last level, else the last level;
    // 0 for an empty list.
    int GetNearestFrequency(const std::vector<int>& levels, float target) const;

    // Read-only views for the calibrator's logs and for tests.
    const PowerTable& GetPowerTable() const { return powerTable_; }
    const WeightTable& GetWeightTable() const { return weight_table_; }
    const std::vector<int>& GetCpuLevels() const { return cpuLevels_; }
    const std::vector<int>& GetDdrLevels() const { return ddrLevels_; }
    int32_t GetDdrMode() const;
    int32_t GetBoostMode() const;
    int32_t GetCpuMode() const { return cpuMode_.load(); }
    uint32_t GetLockPeriod() const { return lockPeriod_.load(); }
    float GetCpuScaleBackParameter() const { return cpuScaleBackParameter_.load(); }
    int32_t GetUserSpecifiedDdrFreq() const { return userSpecifiedDdrFreq_; }

  private:
    // Model files (SelectorTables.cpp).
    void ReadPowerTable();
    void GetPkgnameMapping(const std::string& package, int& number);
    void ReadWeightTable(const int& number);
    void initCpuDdrLevel();

    void SetFreq(PREDICTION_DATA& predicted);
    void initUserSettings();
    void releaseDdrCategory();  // the DDR category of the current mode

    const int32_t defaultDdrMode_ = kDefaultDdrMode;
    const int32_t defaultBoostMode_ = kDefaultBoostMode;
    uint32_t lastCluster_ = 0;
    uint32_t lastCpuFreq_ = 0;
    uint32_t lastDdrFreq_ = 0;
    std::atomic<uint32_t> lockPeriod_{kDefaultLockPeriod};
    std::atomic<int32_t> cpuMode_{0};
    int32_t ddrMode_ = kDefaultDdrMode;
    int32_t prioSetting_ = 0;
    PowerTable powerTable_;
    WeightTable weight_table_;
    std::vector<int> cpuLevels_;
    std::vector<int> ddrLevels_;
    mutable std::mutex mutex_;
    ControlDaemon controlDaemon_;
    std::atomic<float> cpuScaleBackParameter_{1.0f};
    int32_t userSpecifiedDdrFreq_ = 0;
    int32_t boostMode_ = kDefaultBoostMode;
    CalibratorLibs::CharacterDevice boostDevice_;
    bool dumpfile_ = false;
};

// The boost switch the selector drives is the module's parameter.
using kestrel::kFpsBoostEnablePath;

}  // namespace durazozavid
}  // namespace android
