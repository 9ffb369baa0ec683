// Two-process harness of the brain service: the service manager, the handset simulator and the
// real service program, each in its own process, in a private root; the test talks to the
// service over HIDL and reads what happened in the simulator's log and the service's log.
#pragma once

#include <gtest/gtest.h>
#include <hidl/testing/ChildProcess.h>
#include <hidl/testing/ServiceManagerProcess.h>
#include <platform/temp_root.h>
#include <platform/wait_until.h>
#include <vendor/velmora/hardware/brain/1.0/IVelmoraBrain.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace android {
namespace durazozavid {

// One line of the simulator's log that the tests look at.
struct SimEvent {
    enum Kind { kFrame, kAdjust, kMark, kOther } kind = kOther;
    uint64_t frame = 0;  // kFrame: its number; kAdjust/kMark: the last frame sampled before it
    bool sampled = false;
    int category = 0, type = 0, prio = 0;
    unsigned timeout = 0;
    unsigned long values[4] = {0, 0, 0, 0};
    std::string text;  // kMark: the mark
};

std::vector<SimEvent> ParseSimLog(const std::string& text);

// A CSV file as rows of fields, the header first; a last row without its line end is left out.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path);

class ServiceProcessTest : public ::testing::Test {
  protected:
    static constexpr const char* kPackage = "com.example.racer";

    void SetUp() override;
    void TearDown() override;

    // Starts a program with its output in `outputPath`.
    std::unique_ptr<hardware::testing::ChildProcess> Spawn(const std::string& program,
                                                           const std::vector<std::string>& args,
                                                           const std::string& outputPath);

    // How long a test waits (platform::WaitUntil) for the programs, and how often it looks
    // again: each look reads a whole log or asks the service manager.
    static constexpr std::chrono::seconds kWaitLimit{20};
    static constexpr std::chrono::milliseconds kPollStep{20};

    std::vector<SimEvent> SimEvents() const;
    std::string ServiceLog() const { return Read(serviceLogPath_); }
    bool ServiceLogged(const std::string& line) const;
    std::string PerfReady() const;
    std::string Boost() const;
    // Inserts a mark into the simulator's request stream.
    void Mark(const std::string& text);
    // Sampled frames after the mark (all of them without a mark).
    size_t SampledFramesAfter(const std::string& mark) const;
    static std::string Read(const std::string& path);

    platform::TempRoot root_;
    std::string simLogPath_;
    std::string serviceLogPath_;
    std::unique_ptr<hardware::testing::ServiceManagerProcess> manager_;
    std::unique_ptr<hardware::testing::ChildProcess> simulator_;
    std::unique_ptr<hardware::testing::ChildProcess> service_;
    sp<vendor::velmora::hardware::brain::V1_0::IVelmoraBrain> brain_;
};

}  // namespace durazozavid
}  // namespace android
