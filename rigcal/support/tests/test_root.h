// CPU online switches in a temporary system root, and injected CPU counts.
#pragma once

#include <fstream>
#include <string>

#include <platform/temp_root.h>

#include "parallel_engine.h"

namespace mcv_test {

// A temporary root (VENDOR_ROOT) with helpers for the CPU online switches, so
// tests never touch the real /sys.
class TempRoot : public platform::TempRoot {
  public:
    // Creates cpu<i>/online holding `state`.
    void SetCpu(int cpu, const std::string& state) const { WriteFile(Switch(cpu), state); }
    std::string Cpu(int cpu) const { return ReadFile(Switch(cpu)); }

  private:
    static std::string Switch(int cpu) {
        return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/online";
    }
};

// Injects CPU counts for the life of the object.
class FakeCpuCounts {
  public:
    FakeCpuCounts(int configured, int online) {
        counts_ = {configured, online};
        previous_ = mcv::SetCpuCountSource([] { return counts_; });
    }
    ~FakeCpuCounts() { mcv::SetCpuCountSource(previous_); }

  private:
    static inline mcv::CpuCounts counts_{};
    mcv::CpuCountSource previous_;
};

}  // namespace mcv_test
