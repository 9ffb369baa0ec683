// The performance kernel module's interface, as the brain service and anything standing in for
// the module (the device layer, the handset simulator) must agree on it:
//   - the sample record PERF_SAMPLE that one read of the device yields, its layout fixed
//     (1032 bytes, little-endian, natural alignment);
//   - the blocking sample request code, 0x84086B00 (direction read, type 'k', number 0, the
//     record's size);
//   - the device and the two module parameters, as system paths (resolved under the platform
//     root by whoever opens them).
// The record keeps the name and namespace the service has always used for it.
#pragma once

#include <linux/ioctl.h>

#include <cstddef>
#include <cstdint>

namespace kestrel {

constexpr const char* kDevicePath = "/dev/kt_ctl";
// A written pid asks the module to sample that app's frames, -1 to stop.
constexpr const char* kPerfReadyPath = "/sys/module/kestrel/parameters/perf_ready";
// "0" or "1": the module's own frame-rate boost.
constexpr const char* kFpsBoostEnablePath = "/sys/module/kestrel/parameters/fps_boost_enable";

}  // namespace kestrel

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

// The module's blocking sample request: one call, one sample.
constexpr unsigned long kPerfSampleRequest = _IOR('k', 0, PERF_SAMPLE);
static_assert(kPerfSampleRequest == 0x84086B00UL, "sample request code");

}  // namespace durazozavid
}  // namespace android
