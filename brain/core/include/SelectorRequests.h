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

namespace android {
namespace durazozavid {

// How a frame's point is asked for: a copy of the selector's settings taken under its mutex.
struct RequestPolicy {
    int32_t cpuMode = 0;               // SelectorModes.h: -1 none, 1 upper bound only, else lock
    int32_t ddrMode = 0;               // SelectorModes.h: 0 lock, 3 vote, others vote or release
    uint32_t lockPeriod = 0;           // time-out of each request, us
    int32_t prioSetting = 0;           // 1 or 2 give that priority, anything else low
    int32_t userSpecifiedDdrFreq = 0;  // 1 or more: this DDR frequency locked whatever the mode
};

class SelectorRequests {
  public:
    static constexpr unsigned int kReleaseTimeout = 0xFFFFFFFFu;

    // Joins the control daemon's AI group (the selector does it once its tables are read).
    void JoinGroup();
    // Requests predicted.sel_cluster/sel_cpu_freq/sel_ddr_freq under `policy`, fills
    // predicted.cpu_lock_period and ddr_lock_period for what was requested, and remembers the
    // point as the last one.
    void Apply(PREDICTION_DATA& predicted, const RequestPolicy& policy);
    // Releases the DDR category that `ddrMode` requests in (lock for mode 0, vote otherwise).
    void ReleaseDdr(int32_t ddrMode);
    // Releases the DDR vote: modes 1 and 2 leave the DDR to the kernel's governor.
    void ReleaseDdrVote();

    // The point of the last Apply; 0 before any.
    uint32_t LastCluster() const { return lastCluster_; }
    uint32_t LastCpuFreq() const { return lastCpuFreq_; }
    uint32_t LastDdrFreq() const { return lastDdrFreq_; }

  private:
    void requestCpu(const PREDICTION_DATA& predicted, const RequestPolicy& policy, CC_PRIO prio,
                    uint32_t* lockPeriod);
    void requestDdr(const PREDICTION_DATA& predicted, const RequestPolicy& policy, CC_PRIO prio,
                    uint32_t* lockPeriod);
    void release(CC_CTL_CATEGORY category);

    ControlDaemon controlDaemon_;
    uint32_t lastCluster_ = 0;
    uint32_t lastCpuFreq_ = 0;
    uint32_t lastDdrFreq_ = 0;
};

}  // namespace durazozavid
}  // namespace android
