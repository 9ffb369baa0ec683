// The frequency selector of one app: once per frame it picks the cheapest operating point
// (cluster, CPU frequency, DDR frequency) whose modelled runtime fits the frame's time budget
// (ChooseOperatingPoint) and applies it as ControlDaemon requests (SelectorRequests). Its tuning
// lives in SelectorSettings, the kernel module's boost parameter in BoostSwitch.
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

#include <utils/RefBase.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "BoostSwitch.h"
#include "PerfRecords.h"
#include "SelectorChoice.h"
#include "SelectorOps.h"
#include "SelectorProperties.h"
#include "SelectorRequests.h"
#include "SelectorSettings.h"
#include "SelectorTypes.h"

namespace android {
namespace durazozavid {

class Selector : public LightRefBase<Selector>, public ISelectorOps {
  public:
    static constexpr uint32_t kDefaultLockPeriod = SelectorSettings::kDefaultLockPeriod;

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
    void ChangeCpuMode(int mode) override { settings_.cpuMode.store(mode); }
    void SetLockPeriod(unsigned int period) override {
        settings_.lockPeriod.store(period == 0 ? kDefaultLockPeriod : period);
    }

    // User-setting action: "0" or "1" (or a reset word) to fps_boost_enable.
    void SetBoostMode(const std::string& value);
    void OnResume();
    void OnPause();

    // The DDR bound of the current mode for an average DDR frequency (0: no bound).
    int GetDdrBound(const unsigned int& ddrAvg) const;
    // The first level strictly above target among all but the last level, else the last level;
    // 0 for an empty list.
    int GetNearestFrequency(const std::vector<int>& levels, float target) const {
        return NearestFrequency(levels, target);
    }

    // Read-only views for the calibrator's logs and for tests.
    const PowerTable& GetPowerTable() const { return powerTable_; }
    const WeightTable& GetWeightTable() const { return weight_table_; }
    const std::vector<int>& GetCpuLevels() const { return cpuLevels_; }
    const std::vector<int>& GetDdrLevels() const { return ddrLevels_; }
    int32_t GetDdrMode() const;
    int32_t GetBoostMode() const;
    uint32_t GetLockPeriod() const { return settings_.lockPeriod.load(); }
    float GetCpuScaleBackParameter() const { return settings_.cpuScaleBack.load(); }
    int32_t GetUserSpecifiedDdrFreq() const { return settings_.userSpecifiedDdrFreq; }

  private:
    // Model files (SelectorTables.cpp).
    void ReadPowerTable();
    void GetPkgnameMapping(const std::string& package, int& number);
    void ReadWeightTable(const int& number);
    void initCpuDdrLevel();

    // Reads the settings' properties, puts the DDR and boost modes back to their defaults and
    // registers the user settings.
    void initUserSettings();

    PowerTable powerTable_;
    WeightTable weight_table_;
    std::vector<int> cpuLevels_;
    std::vector<int> ddrLevels_;
    mutable std::mutex mutex_;  // guards settings_ (but its atomics), requests_ and boost_
    SelectorSettings settings_;
    SelectorRequests requests_;
    BoostSwitch boost_;
    bool dumpfile_ = false;
};

// The boost switch the selector drives is the module's parameter.
using kestrel::kFpsBoostEnablePath;

}  // namespace durazozavid
}  // namespace android
