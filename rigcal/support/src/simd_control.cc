#include "simd_control.h"

#include <atomic>

#include <hwy/highway.h>

namespace mcv {

namespace {
std::atomic<bool> g_vector_path{true};
}

void SetVectorPath(bool enabled) {
    g_vector_path.store(enabled, std::memory_order_relaxed);
}

bool VectorPathEnabled() {
    return g_vector_path.load(std::memory_order_relaxed);
}

const char* VectorTargetName() {
    // The best target both compiled in and supported by this CPU.
    int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
    int64_t best = targets & -targets;
    return hwy::TargetName(best);
}

}  // namespace mcv
