// The operating-point and predicted-work records of the frequency selector.
#pragma once

#include <cstdint>
#include <string>

namespace android {
namespace durazozavid {

// One CPU-cluster / CPU-frequency / DDR-frequency choice with its modelled runtime (us) and cost.
// An unevaluated point has runtime and cost +infinity, so it never looks cheap.
struct CpuDdrInfo {
    int32_t cluster;
    uint32_t cpu;
    uint32_t ddr;
    float runtime;
    float power;

    CpuDdrInfo(int cluster, int cpu, int ddr);
    CpuDdrInfo(const CpuDdrInfo&) = default;
    CpuDdrInfo& operator=(const CpuDdrInfo&) = default;

    // "CpuDdrInfo(cluster = c, cpu = f, ddr = d, runtime = r, power = p)"; the frequencies are
    // shown as signed ints.
    std::string ToString() const;
};

// The predicted work of one frame.
struct SelectorInput {
    uint64_t inst = 0;
    uint64_t cachemiss_L2 = 0;
    uint64_t cachemiss_L3 = 0;

    void Reset() { inst = cachemiss_L2 = cachemiss_L3 = 0; }
};

}  // namespace durazozavid
}  // namespace android
