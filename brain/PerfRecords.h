// Per-frame records of the brain service.
//
// PERF_SAMPLE is shared with the performance kernel module: its layout is fixed (1032 bytes,
// little-endian, natural alignment). PREDICTION_DATA carries one frame's measured or predicted
// work and the choices made for it. CONFIG_PARAM is one parsed setting command of a batch update.
#pragma once

#include <linux/ioctl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace android {
namespace durazozavid {

// Entries of PERF_SAMPLE::threads; the module's thread_count is untrusted and may exceed it.
constexpr uint32_t kMaxPerfThreads = 10;
constexpr uint32_t kMaxBoostTraces = 8;
constexpr uint32_t kMaxUtilCpus = 8;
constexpr uint32_t kMaxClusters = 3;

struct BoostTrace {
    uint32_t pid;
    uint32_t type;
    uint64_t ts_us;
    uint64_t min;
    uint64_t max;
};

struct PerfThreadInfo {
    uint32_t tid;
    uint64_t schedstat;     // run time in this frame, ns (not cumulative)
    uint64_t instruction;   // cumulative
    uint64_t cycle;         // cumulative
    uint64_t cachemiss;     // cumulative
    uint64_t cachemiss_L2;  // cumulative
    uint64_t cachemiss_L3;  // cumulative
};

struct PERF_SAMPLE {
    uint32_t pid;
    uint32_t reserved_04;
    uint32_t ofps;
    int64_t fps_align_ns;
    uint32_t cpu;
    uint32_t clus;
    uint32_t clus_freq[kMaxClusters];
    uint32_t clus_req_freq[kMaxClusters];
    uint32_t clus1_cc_min;
    uint32_t clus1_cc_max;
    uint32_t clus1_orig_min;
    uint32_t clus1_orig_max;
    uint32_t gpu_freq;
    uint64_t ddr_freq;
    uint32_t reserved_88;
    uint32_t volt;
    uint32_t current;
    uint64_t timestamp_us;
    uint64_t reserved_112;  // not read
    uint32_t thread_count;
    uint32_t boost_count;
    uint64_t notify_start_ts_us;
    uint64_t notify_end_ts_us;
    uint64_t util[kMaxUtilCpus];
    uint32_t skin_temp;
    BoostTrace bt[kMaxBoostTraces];
    PerfThreadInfo threads[kMaxPerfThreads];
};

static_assert(sizeof(BoostTrace) == 32, "BoostTrace layout is shared with the kernel module");
static_assert(sizeof(PerfThreadInfo) == 56, "PerfThreadInfo layout is shared with the module");
static_assert(sizeof(PERF_SAMPLE) == 1032, "PERF_SAMPLE layout is shared with the module");
static_assert(offsetof(PERF_SAMPLE, ddr_freq) == 80 && offsetof(PERF_SAMPLE, threads) == 472,
              "PERF_SAMPLE offsets are shared with the module");

// The module's blocking sample request: direction read, type 'k', number 0, size 1032.
constexpr unsigned long kPerfSampleRequest = _IOR('k', 0, PERF_SAMPLE);
static_assert(kPerfSampleRequest == 0x84086B00UL, "sample request code");

// Number of threads[] entries a reader may walk: thread_count clamped to the array. Entry 0 (the
// render thread) is always present, whatever the count says; walks over the other threads run
// `for (i = 1; i < ReadableThreadCount(s); ++i)`, which cannot wrap for a count of 0.
inline uint32_t ReadableThreadCount(const PERF_SAMPLE& sample) {
    return std::min(sample.thread_count, kMaxPerfThreads);
}

struct PREDICTION_DATA {
    int64_t inst;
    int64_t cachemiss;
    int64_t cachemiss_L2;
    int64_t cachemiss_L3;
    uint32_t sel_cluster;
    uint32_t sel_cpu_freq;  // 0: no choice was made
    uint32_t sel_ddr_freq;  // 0: none
    float allow_time;       // ms
    int64_t calibrator_info;
    int64_t efps_detector_info;
    int64_t fps_long_term_info;
    int64_t fps_short_term_info;
    int64_t efps;
    uint32_t cpu_lock_period;
    uint32_t ddr_lock_period;
    uint64_t ddr_freq;
    int64_t calibrator_multithread;
};

struct CONFIG_PARAM {
    std::string cmd;     // "set_calibrator" or "set_predictor"; other words are ignored
    std::string param1;  // setting alias or predictor parameter name
    std::string param2;  // the value as text
};

using ConfigParams = std::vector<CONFIG_PARAM>;

// Routing words of a batch update.
extern const char* const kSetCalibratorCmd;  // "set_calibrator"
extern const char* const kSetPredictorCmd;   // "set_predictor"

}  // namespace durazozavid
}  // namespace android
