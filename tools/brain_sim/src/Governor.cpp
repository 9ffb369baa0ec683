/*
 * Runs the stock kernel's governors beneath any request. Call CpuGovernor::Account once per frame:
 * it folds the run and the sleep into the PELT-like utilisation, may move the thread one cluster,
 * then re-picks each cluster's level under a per-cluster rate limit. DdrGovernor::Account adds up
 * L3 misses and, once per poll interval, turns the miss rate into the lowest adequate DDR level.
 */
#include "brain_sim/Governor.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace brain_sim {

namespace {

// The share of an old utilisation that survives `us` microseconds.
double Decay(double us) {
    // Example: 32000 us leaves 0.5 and 64000 us leaves 0.25.
    return std::pow(0.5, us / 1000.0 / CpuGovernor::kHalfLife_ms);
}

}  // namespace

int LevelAtLeast(const std::vector<int>& levels, double value) {
    for (int level : levels) {
        if (level >= value) return level;
    }
    // Requires a non-empty list.
    return levels.back();
}

CpuGovernor::CpuGovernor(std::vector<std::vector<int>> levels, std::vector<double> capacity,
                         int startCluster)
    : levels_(std::move(levels)),
      capacity_(std::move(capacity)),
      changed_us_(levels_.size(), -kRateLimit_us),
      cluster_(startCluster) {
    // Starting changed_us_ one rate-limit interval in the past lets the first Account at time 0 or
    // later change every cluster's level.
    for (const std::vector<int>& l : levels_) khz_.push_back(l.front());
}

int CpuGovernor::levelFor(int cluster, double util) const {
    const std::vector<int>& levels = levels_[cluster];
    // Example: top level 2000000 kHz, capacity 400 and utilisation 200 ask for 1250000 kHz, which
    // rounds up to the next level.
    return LevelAtLeast(levels, kHeadroom * levels.back() * util / capacity_[cluster]);
}

void CpuGovernor::Account(int cluster, int khz, double runtime_us, double sleep_us, double end_us) {
    // Running, the utilisation tends to the capacity the thread runs at; asleep, to nothing.
    const double running = capacity_[cluster] * khz / levels_[cluster].back();
    // Example: capacity 1024 at half the top frequency gives 512; from 0, a 32 ms run reaches 256.
    util_ = running + (util_ - running) * Decay(runtime_us);
    util_ *= Decay(sleep_us);

    const int top = static_cast<int>(levels_.size()) - 1;
    // The thread moves at most one cluster per call. It moves up above 80 % of the current
    // capacity and down below 64 % of the smaller cluster's capacity; the gap keeps it from
    // bouncing between clusters.
    if (cluster_ < top && util_ > kCapacityMargin * capacity_[cluster_]) {
        ++cluster_;
    } else if (cluster_ > 0 &&
               util_ < kCapacityMargin * kCapacityMargin * capacity_[cluster_ - 1]) {
        --cluster_;
    }
    for (size_t c = 0; c < levels_.size(); ++c) {
        if (end_us - changed_us_[c] < kRateLimit_us) continue;
        const int next = levelFor(static_cast<int>(c), util_);
        if (next != khz_[c]) {
            khz_[c] = next;
            // The rate-limit clock restarts only on an actual change.
            changed_us_[c] = end_us;
        }
    }
}

DdrGovernor::DdrGovernor(std::vector<int> levels)
    : levels_(std::move(levels)), mhz_(levels_[levels_.size() / 2]) {}

void DdrGovernor::Account(double l3Misses, double end_us) {
    misses_ += l3Misses;
    if (end_us - polled_us_ < kPollInterval_us) return;
    // Example: 100000 misses over 50 ms is 2000 per ms, which asks for 1600 MHz.
    const double perMs = misses_ / ((end_us - polled_us_) / 1000.0);
    mhz_ = LevelAtLeast(levels_, perMs * kMhzPerMissPerMs);
    misses_ = 0.0;
    polled_us_ = end_us;
}

}  // namespace brain_sim
