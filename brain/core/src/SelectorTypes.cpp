/*
 * Builds an operating point from table keys and formats it for logs. Runtime and power start at
 * infinity.
 */
#include "SelectorTypes.h"

#include <limits>

#include "StringHelpers.h"

namespace android {
namespace durazozavid {

// Infinite runtime and power mark a point as not yet modelled or priced. A negative cpu or ddr key
// wraps when cast to uint32_t.
CpuDdrInfo::CpuDdrInfo(int cluster_, int cpu_, int ddr_)
    : cluster(cluster_),
      cpu(static_cast<uint32_t>(cpu_)),
      ddr(static_cast<uint32_t>(ddr_)),
      runtime(std::numeric_limits<float>::infinity()),
      power(std::numeric_limits<float>::infinity()) {}

std::string CpuDdrInfo::ToString() const {
    using durazozavid::ToString;
    return "CpuDdrInfo(cluster = " + ToString(cluster) + ", " +
           "cpu = " + ToString(static_cast<int>(cpu)) + ", " +
           "ddr = " + ToString(static_cast<int>(ddr)) + ", " + "runtime = " + ToString(runtime) +
           ", " + "power = " + ToString(power) + ")";
}

}  // namespace durazozavid
}  // namespace android
