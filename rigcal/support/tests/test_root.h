// A temporary system root for tests: VENDOR_ROOT names it, so the CPU online
// switches resolve inside it and never under the real /sys.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "parallel_engine.h"

namespace mcv_test {

class TempRoot {
public:
    TempRoot() {
        char tmpl[] = "/tmp/mcvXXXXXX";
        dir_ = mkdtemp(tmpl);
        setenv("VENDOR_ROOT", dir_.c_str(), 1);
    }
    ~TempRoot() {
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (system(cmd.c_str()) != 0) {
        }
    }
    const std::string& dir() const { return dir_; }

    // Creates cpu<i>/online holding `state` ("0" or "1").
    void SetCpu(int cpu, const std::string& state) const {
        std::string d = dir_ + "/sys/devices/system/cpu/cpu" + std::to_string(cpu);
        std::string cmd = "mkdir -p '" + d + "'";
        if (system(cmd.c_str()) != 0) return;
        std::ofstream(d + "/online") << state;
    }
    std::string Cpu(int cpu) const {
        std::ifstream in(mcv::CpuOnlinePath(cpu));
        std::string s;
        in >> s;
        return s;
    }

private:
    std::string dir_;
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
