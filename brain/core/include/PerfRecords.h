// Per-frame records of the brain service.
//
// PERF_SAMPLE is the performance kernel module's record (kestrel/kt_interface.h). PREDICTION_DATA
// carries one frame's measured or predicted work and the choices made for it. CONFIG_PARAM is one
// parsed setting command of a batch update.
#pragma once

#include <kestrel/kt_interface.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace android {
namespace durazozavid {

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
