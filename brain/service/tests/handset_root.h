// A root laid out as a handset for the service's tests and benchmarks: the selector tables
// of brain/data, the kernel module's parameter files, and consecutive samples of one render
// thread.
#pragma once

#include <kestrel/kt_device.h>
#include <kestrel/kt_interface.h>
#include <platform/temp_root.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace android {
namespace durazozavid {

// Copies the selector tables of brain/data into the root and creates perf_ready ("-1") and
// fps_boost_enable ("1"). False when something could not be copied or written.
inline bool InstallHandsetFiles(const platform::TempRoot& root) {
    for (const char* file : {"power_data.csv", "package_name_mapping.txt",
                             "weight_table/weight_file_1.csv", "weight_table/weight_file_2.csv"}) {
        std::ifstream in(std::string(BRAIN_DATA_DIR) + "/vendor/etc/ais/" + file);
        if (!in.is_open()) return false;
        std::stringstream text;
        text << in.rdbuf();
        if (!root.WriteFile(std::string("/vendor/etc/ais/") + file, text.str())) return false;
    }
    return root.WriteFile(kestrel::kPerfReadyPath, "-1") &&
           root.WriteFile(kestrel::kFpsBoostEnablePath, "1");
}

// Consecutive samples of one app's render thread with cumulative counters, as the module gives
// them. Frequencies are keys of the handset tables.
class SampleBuilder {
  public:
    explicit SampleBuilder(uint32_t pid, uint32_t tid = 7001) : pid_(pid), tid_(tid) {}

    struct Frame {
        double length_ms = 1000.0 / 60;
        uint64_t inst = 6000000;
        uint64_t l2 = 50000;
        uint64_t l3 = 5000;
        uint32_t ofps = 60;
    };

    PERF_SAMPLE Next(const Frame& f) {
        timestamp_us_ += static_cast<uint64_t>(f.length_ms * 1000.0);
        instruction_ += f.inst;
        l2_ += f.l2;
        l3_ += f.l3;
        PERF_SAMPLE s{};
        s.pid = pid_;
        s.ofps = f.ofps;
        s.clus = 1;
        s.cpu = 4;
        s.clus_freq[1] = s.clus_req_freq[1] = 2419200;
        s.ddr_freq = 2092;
        s.timestamp_us = timestamp_us_;
        s.thread_count = 1;
        s.skin_temp = 35;
        s.threads[0].tid = tid_;
        s.threads[0].schedstat = static_cast<uint64_t>(f.length_ms * 500000.0);
        s.threads[0].instruction = instruction_;
        s.threads[0].cachemiss = 4 * l2_;
        s.threads[0].cachemiss_L2 = l2_;
        s.threads[0].cachemiss_L3 = l3_;
        for (uint64_t& u : s.util) u = 40;
        return s;
    }
    PERF_SAMPLE Next() { return Next(Frame{}); }

  private:
    uint32_t pid_;
    uint32_t tid_;
    uint64_t timestamp_us_ = 5000000;
    uint64_t instruction_ = 1000;
    uint64_t l2_ = 100;
    uint64_t l3_ = 10;
};

}  // namespace durazozavid
}  // namespace android
