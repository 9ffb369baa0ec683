// The simulated handset running one app, frame by frame, in simulated time.
//
// Each frame's work (instructions, L2 and L3 misses of the render thread) follows the scenario's
// scene with its noise. The frame runs on an operating point (cluster, CPU kHz, DDR MHz):
//   kService   the control-daemon requests in force at the frame's start: the render thread runs
//              on the cluster whose CPU request arrived last, at the locked frequency (or the
//              governor's within a minimum/maximum), with a DDR lock or vote; without requests it
//              runs on the big cluster at the governor's frequencies;
//   kAllMax    everything locked at maximum: the top cluster, its top frequency, the top DDR;
//   kGovernor  no locks at all: a schedutil-like governor gives the render thread, on whatever
//              cluster it runs, the lowest frequency at which the last frame's work would keep
//              the core busy for at most 80 % of the frame interval (its load moves with it).
// A thermal limit of the scenario caps the CPU frequency. The frame's true runtime is the handset
// tables' model at that point times (1 + noise); its length is rounded up to whole vsync periods
// (at least the app's own frame interval), and a frame that needs more than that interval is a
// jank. Energy: the point's power for the runtime plus 30 % of it for the idle rest of the frame.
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

#include "PerfRecords.h"
#include "brain_sim/ControlRequests.h"
#include "brain_sim/HandsetTables.h"
#include "brain_sim/Scenario.h"

namespace brain_sim {

enum class Policy { kService, kAllMax, kGovernor };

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

  private:
    struct Counters {
        uint64_t instruction = 0, cycle = 0, cachemiss = 0, l2 = 0, l3 = 0;
    };

    OperatingPoint choosePoint(RequestTable& requests, double temperature_c);
    int governorKhz(int cluster, int ddr_mhz) const;
    void updateGovernor(const FrameRecord& frame);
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
    // The governor's view of the task: the last frame's work and its frame interval.
    android::durazozavid::SelectorInput demand_{};
    double demandInterval_us_ = 0;
    int governorDdr_;
    std::map<uint32_t, Counters> counters_;
    uint64_t second_ = 0;
    int framesInSecond_ = 0;
    int ofps_;
    FrameRecord last_;
};

}  // namespace brain_sim
