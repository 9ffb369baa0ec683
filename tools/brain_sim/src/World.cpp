/*
 * Generates simulated frames one at a time. Each NextFrame finds the scene for the current time
 * and draws the frame's work from it with a sinusoidal swing and Gaussian noise. It then chooses
 * an operating point under the policy, computes the runtime from a physics model, rounds the frame
 * length up to whole vsync periods, charges energy from the power table and advances simulated
 * time. Governors and oracle state learn from each finished frame and steer the next frame's
 * choice, so decisions lag by one frame. Per-thread counters accumulate across frames, and Sample
 * turns the last frame into a PERF_SAMPLE.
 */
#include "brain_sim/World.h"

#include <algorithm>
#include <cmath>

namespace brain_sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kGpuKhz = 585000;

// The largest level <= khz (the lowest level when none is).
int LevelAtMost(const std::vector<int>& levels, double khz) {
    // levels must be non-empty. With {300,600,900}, 700 gives 600 and 100 gives 300.
    int best = levels.front();
    for (int level : levels) {
        if (level <= khz) best = level;
    }
    return best;
}

int FrameInterval(const Scene& scene, int refresh_hz) {
    // At 120 Hz, fps 30 gives a 4-vsync interval and fps 50 gives lround(2.4) = 2. fps 0, or any
    // fps at or above the refresh rate, gives every vsync.
    if (scene.fps <= 0 || scene.fps >= refresh_hz) return 1;
    return std::max(1, static_cast<int>(std::lround(static_cast<double>(refresh_hz) / scene.fps)));
}

// Each cluster's capacity at its top frequency, 1024 for the fastest: instructions per second
// of the handset's render thread.
std::vector<double> Capacities(const HandsetTables& tables, const Physics& physics) {
    std::vector<double> speed;
    for (int c = 0; c < tables.Clusters(); ++c) {
        // Clusters beyond the ipc list reuse its last entry.
        const double ipc = physics.ipc[std::min<size_t>(c, physics.ipc.size() - 1)];
        speed.push_back(ipc * tables.CpuLevels(c).back());
    }
    const double fastest = *std::max_element(speed.begin(), speed.end());
    // For example, ipc 1 at 1800000 kHz and ipc 2 at 2400000 kHz give 1.8e6 and 4.8e6, which scale
    // to 384 and 1024.
    for (double& s : speed) s = 1024.0 * s / fastest;
    return speed;
}

std::vector<std::vector<int>> AllCpuLevels(const HandsetTables& tables) {
    std::vector<std::vector<int>> levels;
    for (int c = 0; c < tables.Clusters(); ++c) levels.push_back(tables.CpuLevels(c));
    return levels;
}

}  // namespace

World::World(const Scenario& scenario, const HandsetTables& tables, Policy policy, bool loop)
    : scenario_(scenario),
      tables_(tables),
      policy_(policy),
      loop_(loop),
      vsync_us_(1e6 / scenario.refresh_hz),
      bigCluster_(std::min(1, tables.Clusters() - 1)),
      rng_(scenario.seed),
      cpuGovernor_(AllCpuLevels(tables), Capacities(tables, scenario.physics), 0),
      ddrGovernor_(tables.DdrLevels()) {
    const Scene& first = scenario_.scenes.front();
    // Before any frame exists, the oracle plans for the first scene's mean work.
    demand_ = Work{first.inst, first.l2, first.l3};
    demandScene_ = &scenario_.scenes.front();
    demandInterval_us_ = FrameInterval(first, scenario_.refresh_hz) * vsync_us_;
    // The oracle's DDR level starts at the middle level, for example index 2 of 5 levels.
    oracleDdr_ = tables_.DdrLevels()[tables_.DdrLevels().size() / 2];
    // Until a whole second has been counted, the reported rate is the target rate, for example 120
    // / 4 = 30.
    ofps_ = scenario_.refresh_hz / FrameInterval(first, scenario_.refresh_hz);
}

double World::Runtime_us(const Scene& scene, int cluster, int cpu_khz, int ddr_mhz,
                         const Work& work) const {
    const Physics& physics = scenario_.physics;
    const std::vector<double>& ipcs = scene.ipc.empty() ? physics.ipc : scene.ipc;
    const double ipc = ipcs[std::min<size_t>(cluster, ipcs.size() - 1)];
    const double mhz = cpu_khz / 1000.0;
    // An L3 miss waits on DRAM: its latency grows with the DDR clock period.
    const double top = tables_.DdrLevels().back();
    const double span = top / tables_.DdrLevels().front() - 1.0;
    // slower runs from 0 at the top DDR level to 1 at the lowest. With levels 500..2000 MHz, 1000
    // MHz gives (2-1)/3 = 0.333 of the latency span.
    const double slower = span > 0 ? (top / ddr_mhz - 1.0) / span : 0.0;
    const double l3_ns =
        physics.l3_miss_top_ns + (physics.l3_miss_lowest_ns - physics.l3_miss_top_ns) * slower;
    // Dividing instructions by ipc times MHz gives microseconds: 2e6 instructions at ipc 2 and
    // 2000 MHz take 500 us. L2 miss cycles divided by MHz also give microseconds, and L3
    // nanoseconds are divided by 1000.
    return physics.frame_overhead_us + work.inst / (ipc * mhz) +
           work.l2 * physics.l2_miss_cycles / mhz + work.l3 * l3_ns / 1000.0;
}

int World::oracleKhz(int cluster, int ddr_mhz) const {
    // The task's load moves with it: on any cluster the oracle picks the lowest level at which
    // the last frame's work would keep the core busy for at most 1 / headroom of the interval.
    // The headroom is the stock governor's (as the DDR's traffic rate is the stock DDR
    // governor's): the oracle differs from it only in knowing the work.
    const std::vector<int>& levels = tables_.CpuLevels(cluster);
    // The levels are ascending, so the first level that fits is the lowest such level; when none
    // fits, the top level is used.
    for (int khz : levels) {
        const double runtime_us = Runtime_us(*demandScene_, cluster, khz, ddr_mhz, demand_);
        if (runtime_us * CpuGovernor::kHeadroom <= demandInterval_us_) return khz;
    }
    return levels.back();
}

bool World::Finished() const {
    // A looping world never finishes.
    return !loop_ && now_s_ >= scenario_.Duration_s();
}

OperatingPoint World::choosePoint(RequestTable& requests, double temperature_c) {
    OperatingPoint p;
    const std::vector<int>& ddrLevels = tables_.DdrLevels();
    switch (policy_) {
        case Policy::kAllMax:
            p.cluster = tables_.Clusters() - 1;
            p.cpu_khz = tables_.CpuLevels(p.cluster).back();
            p.ddr_mhz = ddrLevels.back();
            break;
        case Policy::kOracle:
            p.cluster = bigCluster_;
            p.ddr_mhz = oracleDdr_;
            p.cpu_khz = oracleKhz(p.cluster, p.ddr_mhz);
            break;
        case Policy::kSchedutil:
        case Policy::kService:
            p.cluster = cpuGovernor_.Cluster();
            p.cpu_khz = cpuGovernor_.Khz(p.cluster);
            p.ddr_mhz = ddrGovernor_.Mhz();
            if (policy_ == Policy::kService) applyRequests(requests, &p);
            break;
    }
    // Throttling applies after every policy, including the maximum one.
    const int cap = scenario_.ThrottleKhzAt(temperature_c);
    // The cap is rounded down to a level of the chosen cluster, or to its lowest level when the
    // cap is below all of them.
    if (cap > 0 && p.cpu_khz > cap) p.cpu_khz = LevelAtMost(tables_.CpuLevels(p.cluster), cap);
    return p;
}

void World::applyRequests(RequestTable& requests, OperatingPoint* p) {
    const uint64_t now_us = Now_us();
    // A DDR lock sets the level from its minimum even below the governor's choice, while a vote
    // can only raise the governor's choice.
    if (const RequestTable::Active* lock = requests.Find(CC_CTL_CATEGORY_DDR_LOCK_FREQ, now_us)) {
        p->ddr_mhz = tables_.DdrLevelAtLeast(lock->minimum);
    } else if (const RequestTable::Active* vote =
                   requests.Find(CC_CTL_CATEGORY_DDR_VOTING_FREQ, now_us)) {
        p->ddr_mhz = tables_.DdrLevelAtLeast(std::max<double>(p->ddr_mhz, vote->minimum));
    }
    const int category = requests.NewestCpuCategory(now_us, tables_.Clusters());
    if (category < 0) return;
    // The request moves the thread to its cluster; within its bounds the governor decides.
    const RequestTable::Active* a = requests.Find(category, now_us);
    // The governor's frequency for the requested cluster is the starting point before the
    // request's bounds are applied.
    double khz = cpuGovernor_.Khz(category);
    if (a->maximum > 0) khz = std::min<double>(khz, a->maximum);
    if (a->minimum > 0) khz = std::max<double>(khz, a->minimum);
    p->cluster = category;
    p->cpu_khz = tables_.CpuLevelAtLeast(category, khz);
    // Rounding up to a level can pass the maximum. With levels {1000,1500,2000}, governor 1200 and
    // maximum 1400, rounding gives 1500, so this step drops to 1000.
    if (a->maximum > 0 && p->cpu_khz > static_cast<double>(a->maximum)) {
        p->cpu_khz = LevelAtMost(tables_.CpuLevels(category), a->maximum);
    }
}

FrameRecord World::NextFrame(RequestTable& requests) {
    const double duration_s = scenario_.Duration_s();
    // Looping wraps the scenario time, while now_s_ itself keeps growing.
    const double t_s = loop_ ? std::fmod(now_s_, duration_s) : now_s_;
    const Scene& scene = scenario_.SceneAt(t_s);

    FrameRecord f;
    f.index = ++frames_;
    f.start_s = now_s_;
    f.scene = scene.name;
    f.temperature_c = scenario_.TemperatureAt(t_s);
    f.tid = scenario_.RenderTidAt(t_s);
    // A swing of 0.2 varies the work between 80% and 120% over each period.
    const double swing = 1.0 + scene.swing * std::sin(2.0 * kPi * t_s / scene.swing_period_s);
    // The noise factor never falls below 0.2. L2 and L3 share the instruction noise and add their
    // own draws at 30% of the variance.
    const double noise = std::max(0.2, 1.0 + scene.var * normal_(rng_));
    f.inst = scene.inst * swing * noise;
    f.l2 = scene.l2 * swing * noise * std::max(0.2, 1.0 + 0.3 * scene.var * normal_(rng_));
    f.l3 = scene.l3 * swing * noise * std::max(0.2, 1.0 + 0.3 * scene.var * normal_(rng_));

    f.point = choosePoint(requests, f.temperature_c);
    // Work is floored to whole counts because the counters below are integers.
    const Work work{std::floor(f.inst), std::floor(f.l2), std::floor(f.l3)};
    const double physical =
        Runtime_us(scene, f.point.cluster, f.point.cpu_khz, f.point.ddr_mhz, work);
    // model_noise perturbs the runtime around the physics result, never below half of it.
    f.runtime_us = physical * std::max(0.5, 1.0 + scenario_.model_noise * normal_(rng_));

    const int interval = FrameInterval(scene, scenario_.refresh_hz);
    const int periods =
        std::max(interval, static_cast<int>(std::ceil(f.runtime_us / vsync_us_ - 1e-9)));
    f.interval_us = interval * vsync_us_;
    f.length_us = periods * vsync_us_;
    f.jank = periods > interval;
    const double power_mw = tables_.Power_mw(f.point.cluster, f.point.cpu_khz, f.point.ddr_mhz);
    // Busy time is charged at full power and the idle rest of the frame at kIdlePowerShare of it.
    // A point missing from the power table makes the energy NaN.
    f.energy_uj =
        power_mw * (f.runtime_us + kIdlePowerShare * (f.length_us - f.runtime_us)) / 1000.0;

    now_s_ += f.length_us / 1e6;
    f.end_s = now_s_;
    countFrame(f.end_s);
    // The reported rate comes from the last completed second, so it lags the current frame.
    f.ofps = ofps_;

    Counters& c = counters_[f.tid];
    c.instruction += static_cast<uint64_t>(work.inst);
    // runtime_us times kHz / 1000 equals microseconds times MHz, which is the cycle count.
    c.cycle += static_cast<uint64_t>(f.runtime_us * f.point.cpu_khz / 1000.0);
    c.cachemiss += 4 * static_cast<uint64_t>(work.l2);
    c.l2 += static_cast<uint64_t>(work.l2);
    c.l3 += static_cast<uint64_t>(work.l3);
    updateGovernors(f, scene);
    last_ = f;
    return f;
}

void World::countFrame(double end_s) {
    // A frame counts in the second in which it ends. The rate becomes the previous second's count
    // only when exactly one second has passed; a frame that jumps over a whole second sets it to
    // 0.
    const uint64_t second = static_cast<uint64_t>(end_s);
    if (second > second_) {
        ofps_ = second == second_ + 1 ? framesInSecond_ : 0;
        second_ = second;
        framesInSecond_ = 0;
    }
    ++framesInSecond_;
}

void World::updateGovernors(const FrameRecord& f, const Scene& scene) {
    const double end_us = f.end_s * 1e6;
    // A frame that overruns its interval leaves the thread no sleep: the app starts the next
    // one at once, so the thread was busy for the whole length.
    const double busy_us = f.jank ? f.length_us : f.runtime_us;
    // The governor receives busy and idle time on the frame's cluster and level, stamped at the
    // frame's end.
    cpuGovernor_.Account(f.point.cluster, f.point.cpu_khz, busy_us, f.length_us - busy_us, end_us);
    ddrGovernor_.Account(f.l3, end_us);
    demand_ = Work{f.inst, f.l2, f.l3};
    demandScene_ = &scene;
    demandInterval_us_ = f.interval_us;
    // For example, 1000 L3 misses over a 16667 us interval is 60 per ms, and that rate times
    // kMhzPerMissPerMs is rounded up to a DDR level for the oracle's next frame.
    const double l3PerMs = f.l3 / (f.interval_us / 1000.0);
    oracleDdr_ = tables_.DdrLevelAtLeast(l3PerMs * DdrGovernor::kMhzPerMissPerMs);
}

android::durazozavid::PERF_SAMPLE World::Sample(uint32_t pid) const {
    static constexpr uint32_t kFirstCore[] = {0, 4, 7};
    android::durazozavid::PERF_SAMPLE s{};
    // The sample describes the last generated frame; before any frame it uses a default
    // FrameRecord.
    const FrameRecord& f = last_;
    s.pid = pid;
    s.ofps = static_cast<uint32_t>(f.ofps);
    s.fps_align_ns = static_cast<int64_t>(vsync_us_ * 1000.0);
    // Clusters past index 2 use the last table entry.
    s.cpu = kFirstCore[std::min(f.point.cluster, 2)];
    s.clus = static_cast<uint32_t>(f.point.cluster);
    // At most three clusters are reported; clusters off the render thread's path show their lowest
    // level.
    for (int c = 0; c < std::min(tables_.Clusters(), 3); ++c) {
        // The render thread's cluster runs at its point. The big cluster's request follows the
        // render thread onto the prime core too (the tables give the big cluster every prime
        // frequency), so element 1 is the frame's operating point whenever the thread ran big.
        const bool followsRender =
            c == f.point.cluster || (c == bigCluster_ && f.point.cluster > bigCluster_);
        const uint32_t khz =
            static_cast<uint32_t>(followsRender ? f.point.cpu_khz : tables_.CpuLevels(c).front());
        s.clus_freq[c] = khz;
        s.clus_req_freq[c] = khz;
    }
    const std::vector<int>& big = tables_.CpuLevels(bigCluster_);
    s.clus1_cc_min = s.clus1_orig_min = static_cast<uint32_t>(big.front());
    s.clus1_cc_max = s.clus1_orig_max = static_cast<uint32_t>(big.back());
    s.gpu_freq = kGpuKhz;
    s.ddr_freq = static_cast<uint64_t>(f.point.ddr_mhz);
    s.timestamp_us = kTimestampBase_us + static_cast<uint64_t>(std::llround(f.end_s * 1e6));
    // This field carries the frame index, not a timestamp.
    s.notify_start_ts_us = f.index;
    s.notify_end_ts_us = static_cast<uint64_t>(std::llround(f.end_s * 1e6));
    s.skin_temp = static_cast<uint32_t>(std::lround(f.temperature_c));

    const auto it = counters_.find(f.tid);
    const Counters c = it == counters_.end() ? Counters{} : it->second;
    s.thread_count = 2;
    s.threads[0].tid = f.tid;
    // schedstat is in nanoseconds, and the second thread's value, runtime_us * 300, is 0.3 of the
    // render thread's.
    s.threads[0].schedstat = static_cast<uint64_t>(f.runtime_us * 1000.0);
    s.threads[0].instruction = c.instruction;
    s.threads[0].cycle = c.cycle;
    s.threads[0].cachemiss = c.cachemiss;
    s.threads[0].cachemiss_L2 = c.l2;
    s.threads[0].cachemiss_L3 = c.l3;
    // A lighter UI thread beside the render thread.
    s.threads[1].tid = f.tid + 1;
    s.threads[1].schedstat = static_cast<uint64_t>(f.runtime_us * 300.0);

    // The busy share of the frame, capped at 100, goes to the render thread's core; every other
    // core reports 5.
    const double busy = std::min(100.0, 100.0 * f.runtime_us / f.length_us);
    for (uint32_t core = 0; core < android::durazozavid::kMaxUtilCpus; ++core) s.util[core] = 5;
    s.util[s.cpu] = static_cast<uint64_t>(busy);
    return s;
}

}  // namespace brain_sim
