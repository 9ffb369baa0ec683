// A Selector built over tables written into the test root, with its control-daemon requests
// recorded.
#pragma once

#include <control_daemon_backend.h>
#include <cutils/properties.h>

#include <string>

#include "Selector.h"
#include "brain_test_env.h"

namespace android {
namespace durazozavid {

// Every test gets a fresh root from BrainTest, and SetUp here adds the boost parameter file. The
// helpers write the CSV tables with their header row, build Selectors, and make the request values
// that tests compare against recording_.
class SelectorTest : public BrainTest {
  protected:
    void SetUp() override {
        BrainTest::SetUp();
        WriteBoostFile("1");  // the kernel module's parameter exists, as on a device
    }

    static constexpr const char* kWeightFile1 = "/vendor/etc/ais/weight_table/weight_file_1.csv";

    void WritePower(const std::string& rows) {
        ASSERT_TRUE(root_.WriteFile(kPowerTablePath, "cluster,cpu,ddr,power\n" + rows));
    }
    // number picks weight_file_<number>.csv; the default 1 writes kWeightFile1.
    void WriteWeights(const std::string& rows, int number = 1) {
        ASSERT_TRUE(root_.WriteFile(
            "/vendor/etc/ais/weight_table/weight_file_" + std::to_string(number) + ".csv",
            "cluster,cpu,ddr,w0,w1,w2,w3\n" + rows));
    }
    void WriteMapping(const std::string& rows) {
        ASSERT_TRUE(root_.WriteFile(kPackageMappingPath, "package,number\n" + rows));
    }
    void WriteBoostFile(const std::string& value) {
        ASSERT_TRUE(root_.WriteFile(kFpsBoostEnablePath, value));
    }
    std::string BoostFile() const { return root_.ReadFile(kFpsBoostEnablePath); }

    sp<Selector> Make(const std::string& package = "com.example.app") {
        return new Selector(package);
    }

    // A frame's prediction record.
    static PREDICTION_DATA Work(int64_t inst, int64_t l2, int64_t l3, uint64_t ddr) {
        // Value-initialised, so every other field, the sel_ outputs included, starts at zero.
        PREDICTION_DATA p{};
        p.inst = inst;
        p.cachemiss_L2 = l2;
        p.cachemiss_L3 = l3;
        p.ddr_freq = ddr;
        return p;
    }

    using Request = control_daemon::Request;
    static Request Adjust(int category, int type, int prio, unsigned timeout, unsigned long v1 = 0,
                          unsigned long v2 = 0) {
        return control_daemon::AdjustRequest(category, type, prio, timeout, v1, v2);
    }
    static Request Release(int category) {
        // A release is an adjust of type 5 with the longest timeout, the same shape CpuRequest
        // builds for an empty choice.
        return control_daemon::AdjustRequest(category, 5, 0, 0xFFFFFFFFu);
    }

    // Records the requests sent while the fixture lives; tests clear it just before the call they
    // check.
    control_daemon::ScopedRecording recording_;
};

}  // namespace durazozavid
}  // namespace android
