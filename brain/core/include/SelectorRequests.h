// The selector's requests to the control daemon: turns the point chosen for a frame into a CPU
// request of its cluster, a release of the cluster used before when the cluster changes, and a
// DDR request, as the CPU and DDR modes and the settings say.
//
// Requests replace the earlier one of their category and time out after the lock period unless
// renewed by the next frame; releases never time out. Not thread-safe: the owning Selector calls
// it under its mutex.
#pragma once

#include <ControlDaemon.h>

#include <cstdint>

#include "PerfRecords.h"
#include "SelectorSettings.h"

namespace android {
namespace durazozavid {

class SelectorRequests {
  public:
    static constexpr unsigned int kReleaseTimeout = 0xFFFFFFFFu;

    // Joins the control daemon's AI group (the selector does it once its tables are read).
    void JoinGroup();
    // Requests predicted.sel_cluster/sel_cpu_freq/sel_ddr_freq as `settings` say (modes,
    // priority, lock period, user-specified DDR frequency), fills predicted.cpu_lock_period and
    // ddr_lock_period for what was requested, and remembers the point as the last one. Call it
    // under the mutex that guards `settings`; its atomics are read once each, so one frame's
    // requests share one CPU mode and one lock period.
    void Apply(PREDICTION_DATA& predicted, const SelectorSettings& settings);
    // Releases the DDR category that `ddrMode` requests in (lock for mode 0, vote otherwise).
    void ReleaseDdr(int32_t ddrMode);
    // Releases the DDR vote: modes 1 and 2 leave the DDR to the kernel's governor.
    void ReleaseDdrVote();

    // The point of the last Apply; 0 before any.
    uint32_t LastCluster() const { return lastCluster_; }
    uint32_t LastCpuFreq() const { return lastCpuFreq_; }
    uint32_t LastDdrFreq() const { return lastDdrFreq_; }

  private:
    // Each fills *granted with lockPeriod when it requests (a release leaves it).
    void requestCpu(const PREDICTION_DATA& predicted, int32_t cpuMode, uint32_t lockPeriod,
                    CC_PRIO prio, uint32_t* granted);
    void requestDdr(const PREDICTION_DATA& predicted, const SelectorSettings& settings,
                    uint32_t lockPeriod, CC_PRIO prio, uint32_t* granted);
    void release(CC_CTL_CATEGORY category);

    ControlDaemon controlDaemon_;
    uint32_t lastCluster_ = 0;
    uint32_t lastCpuFreq_ = 0;
    uint32_t lastDdrFreq_ = 0;
};

}  // namespace durazozavid
}  // namespace android
