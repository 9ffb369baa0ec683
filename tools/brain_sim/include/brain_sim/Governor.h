// The handset's own frequency governors, as a stock kernel would run them beneath any request:
//
// CpuGovernor  schedutil-like. The render thread's utilisation follows PELT: while it runs it
//              moves towards the capacity it is running at (the cluster's capacity scaled by
//              frequency), while it sleeps it decays, geometrically with a 32 ms half-life. A
//              cluster's frequency is 1.25 x its top frequency x utilisation / capacity, rounded
//              up to a level, and changes at most once per rate-limit interval. The thread moves
//              to the next bigger cluster only when its utilisation exceeds the margin of the
//              cluster it is on (80 % of its capacity), and back when it fits the smaller one's
//              margin with room to spare.
// DdrGovernor  polls the memory traffic (L3 misses) over a fixed interval and votes the lowest
//              DDR level that carries it.
//
// Capacities are in the kernel's units: 1024 for the top frequency of the fastest cluster.
// Times are simulated microseconds. Not thread-safe.
#pragma once

#include <cstdint>
#include <vector>

namespace brain_sim {

class CpuGovernor {
  public:
    static constexpr double kHalfLife_ms = 32.0;
    static constexpr double kHeadroom = 1.25;
    static constexpr double kRateLimit_us = 10000.0;
    static constexpr double kCapacityMargin = 0.8;

    // levels: ascending kHz per cluster; capacity: each cluster's capacity at its top level.
    // The thread starts on `startCluster` with no utilisation.
    CpuGovernor(std::vector<std::vector<int>> levels, std::vector<double> capacity,
                int startCluster);

    int Cluster() const { return cluster_; }
    // The frequency the governor runs `cluster` at now.
    int Khz(int cluster) const { return khz_.at(cluster); }
    double Utilisation() const { return util_; }

    // The thread ran runtime_us on `cluster` at `khz`, then slept sleep_us; `end_us` is the
    // time at the end of the sleep. Updates the utilisation, then the placement and (rate
    // limited) each cluster's frequency.
    void Account(int cluster, int khz, double runtime_us, double sleep_us, double end_us);

  private:
    int levelFor(int cluster, double util) const;

    std::vector<std::vector<int>> levels_;
    std::vector<double> capacity_;
    std::vector<int> khz_;
    std::vector<double> changed_us_;
    int cluster_;
    double util_ = 0.0;
};

class DdrGovernor {
  public:
    static constexpr double kPollInterval_us = 50000.0;
    // MHz the memory controller needs per L3 miss per millisecond of traffic.
    static constexpr double kMhzPerMissPerMs = 0.8;

    // levels: ascending MHz; starts at the middle level.
    explicit DdrGovernor(std::vector<int> levels);

    int Mhz() const { return mhz_; }
    // Counts a frame's L3 misses; at each poll the level follows the traffic since the last.
    void Account(double l3Misses, double end_us);

  private:
    std::vector<int> levels_;
    int mhz_;
    double misses_ = 0.0;
    double polled_us_ = 0.0;
};

// The lowest level >= value, or the top level when none is.
int LevelAtLeast(const std::vector<int>& levels, double value);

}  // namespace brain_sim
