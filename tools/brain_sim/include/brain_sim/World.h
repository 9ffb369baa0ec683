// The simulated handset running one app, frame by frame, in simulated time.
//
// Each frame's work (instructions, L2 and L3 misses of the render thread) follows the scenario's
// scene with its noise. How long it takes is the world's physics (Runtime_us): the scene's
// instructions per cycle on the cluster, the cycles of an L2 miss, the latency of an L3 miss,
// which grows as the DDR clock slows, and a fixed per-frame overhead, times (1 + noise). The
// service's weight tables are a fitted approximation of this, not the physics itself.
//
// The frame runs on an operating point (cluster, CPU kHz, DDR MHz):
//   kService    the control-daemon requests in force at the frame's start: the render thread
//               runs on the cluster whose CPU request arrived last, locked or within its
//               minimum/maximum around the kernel governors' choice, with a DDR lock or vote;
//               without requests the governors decide alone (as under kSchedutil);
//   kAllMax     everything locked at maximum: the top cluster, its top frequency, the top DDR;
//   kSchedutil  no locks at all: the stock kernel's governors (Governor.h) place the thread and
//               choose both frequencies;
//   kOracle     a governor that knows the last frame's exact work and the physics: on the big
//               cluster, the lowest frequency at which that work would keep the core busy for
//               at most 80 % of the frame interval, with the DDR its traffic needs.
// A thermal limit of the scenario caps the CPU frequency. A frame's length is rounded up to
// whole vsync periods (at least the app's own frame interval), and a frame that needs more than
// that interval is a jank. Energy: the point's power for the runtime plus 30 % of it for the
// idle rest of the frame.
//
// The module's sample of a frame carries cumulative counters per thread (a new render thread
// starts from zero), the per-frame run time in schedstat, the frame rate counted over the last
// whole second, the frequencies as table keys, and the frame number in notify_start_ts_us.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <kestrel/kt_interface.h>
#include "brain_sim/ControlRequests.h"
#include "brain_sim/Governor.h"
#include "brain_sim/HandsetTables.h"
#include "brain_sim/Scenario.h"

namespace brain_sim {

enum class Policy { kService, kAllMax, kSchedutil, kOracle };

struct OperatingPoint {
    int cluster = 0;
    int cpu_khz = 0;
    int ddr_mhz = 0;
};

struct FrameRecord {
    uint64_t index = 0;  // 1-based
    double start_s = 0;
    double end_s = 0;
    std::string scene;
    double inst = 0, l2 = 0, l3 = 0;
    OperatingPoint point;
    double runtime_us = 0;
    double length_us = 0;
    double interval_us = 0;  // the app's frame interval: whole vsync periods
    bool jank = false;
    double energy_uj = 0;
    double temperature_c = 0;
    uint32_t tid = 0;
    int ofps = 0;
};

class World {
  public:
    // Sample time stamps start here, so that no sample carries 0.
    static constexpr uint64_t kTimestampBase_us = 1000000000ULL;
    static constexpr double kIdlePowerShare = 0.3;

    World(const Scenario& scenario, const HandsetTables& tables, Policy policy, bool loop);

    // True once a scenario that does not loop has ended.
    bool Finished() const;
    // Simulated time of the next frame's start, in microseconds since the scenario's start.
    uint64_t Now_us() const { return static_cast<uint64_t>(now_s_ * 1e6); }
    // Runs the next frame under the requests in force at its start.
    FrameRecord NextFrame(RequestTable& requests);
    // The module's sample of the last frame, for pid.
    android::durazozavid::PERF_SAMPLE Sample(uint32_t pid) const;
    // The physics: how long `work` takes at a point during `scene`, without noise.
    double Runtime_us(const Scene& scene, int cluster, int cpu_khz, int ddr_mhz,
                      const Work& work) const;

  private:
    struct Counters {
        uint64_t instruction = 0, cycle = 0, cachemiss = 0, l2 = 0, l3 = 0;
    };

    OperatingPoint choosePoint(RequestTable& requests, double temperature_c);
    void applyRequests(RequestTable& requests, OperatingPoint* point);
    int oracleKhz(int cluster, int ddr_mhz) const;
    void updateGovernors(const FrameRecord& frame, const Scene& scene);
    void countFrame(double end_s);

    const Scenario scenario_;
    const HandsetTables& tables_;
    const Policy policy_;
    const bool loop_;
    const double vsync_us_;
    const int bigCluster_;
    std::mt19937_64 rng_;
    std::normal_distribution<double> normal_{0.0, 1.0};
    double now_s_ = 0;
    uint64_t frames_ = 0;
    CpuGovernor cpuGovernor_;
    DdrGovernor ddrGovernor_;
    // The oracle's view of the task: the last frame's exact work, its scene and frame interval.
    Work demand_;
    const Scene* demandScene_;
    double demandInterval_us_ = 0;
    int oracleDdr_;
    std::map<uint32_t, Counters> counters_;
    uint64_t second_ = 0;
    int framesInSecond_ = 0;
    int ofps_;
    FrameRecord last_;
};

}  // namespace brain_sim
