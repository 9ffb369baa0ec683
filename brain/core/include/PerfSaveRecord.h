// One row of the CSV dump (/data/ais_dump.csv): a frame's sample counters and system state, the
// forecast made for the frame and the decisions taken after it. A plain value, cleared at the
// start of each frame and copied into the writer's batch.
#pragma once

#include <cstdint>
#include <string>

#include "PerfRecords.h"

namespace android {
namespace durazozavid {

struct PERF_SAVE_RECORD {
    uint64_t timediff;  // us since the last accepted sample
    // Entry 0: the followed render thread, its tid and schedstat as sampled and the five counters
    // as per-frame deltas. Entries 1 .. thread_count - 1: tid and schedstat only.
    PerfThreadInfo threads[kMaxPerfThreads];
    uint32_t thread_count;
    uint32_t clus_freq[kMaxClusters];
    uint32_t clus_req_freq[kMaxClusters];
    uint32_t clus1_cc_min;
    uint32_t clus1_cc_max;
    uint32_t clus1_orig_min;
    uint32_t clus1_orig_max;
    uint32_t gpu_freq;
    uint64_t ddr_freq;
    uint32_t reserved_88;  // copied, never printed
    uint32_t volt;
    uint32_t current;
    uint32_t boost_count;
    uint64_t notify_start_ts_us;
    uint64_t notify_end_ts_us;
    uint64_t util[kMaxUtilCpus];
    uint32_t skin_temp;
    BoostTrace bt[kMaxBoostTraces];
    // The forecast made one frame earlier: the forecast for this frame.
    int64_t inst;
    int64_t cachemiss;
    int64_t cachemiss_L2;
    int64_t cachemiss_L3;
    uint32_t sel_cluster;
    uint32_t sel_cpu_freq;
    uint32_t sel_ddr_freq;
    // The decisions taken after this frame.
    float allow_time;
    int64_t calibrator_info;
    int64_t efps_detector_info;
    int64_t fps_long_term_info;
    int64_t fps_short_term_info;
    int64_t efps;
    int64_t fps_align_ns;
    uint32_t ofps;
    uint32_t reserved_04;  // copied, never printed
    uint32_t cpu;
    uint32_t clus;
    uint32_t frames_per_sec;  // frames of the second that ended at this frame, else 0
    int64_t calibrator_multithread;
};

// The dump's header line (108 columns), without its line end.
std::string DumpHeaderLine();
// The CSV line of one record, line end included: 90 values plus two per thread beyond the first.
std::string DumpLine(const PERF_SAVE_RECORD& record);

}  // namespace durazozavid
}  // namespace android
