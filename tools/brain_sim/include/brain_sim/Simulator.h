// The simulated handset's run loop: serves the kernel module's sample device and parameters and
// listens as the control daemon, under the platform root.
//
// Scenario mode plays a closed loop: each frame runs on the operating point that the requests in
// force at its start give (World), its sample goes to the device when perf_ready holds a pid
// (nothing while it holds -1 or 0), and the simulator then waits briefly (the grace) for the
// service's answer before the next frame starts, so the answer to frame N steers frame N+1.
// Replay mode plays a file of raw samples with the pid rewritten, while a pid is set.
//
// Speed: 1 is real time; X > 1 runs X times faster; 0 runs as fast as the service answers.
// Every frame, request, mark, parameter change and simulated second is logged as one line:
//   ready root=<dir> policy=<p> mode=<scenario|replay>
//   perf_ready frame=<n> value=<v>            fps_boost_enable frame=<n> value=<v>
//   frame <n> t_ms=.. scene=.. pid=.. tid=.. inst=.. l2=.. l3=.. cluster=.. cpu=.. ddr=..
//         runtime_us=.. length_us=.. jank=0|1 ofps=.. energy_uj=.. temp=.. sampled=0|1
//   adjust frame=<n> t_ms=.. cat=.. type=.. prio=.. timeout=.. v=<v1>,<v2>,<v3>,<v4>
//   group frame=<n> value=<g>                 mark frame=<n> <text>
//   second <k> ...                            summary policy=.. ...
// where frame=<n> names the last frame whose sample was sent before the line.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <brain_testing/handset_sockets.h>

#include "brain_sim/ControlRequests.h"
#include "brain_sim/HandsetTables.h"
#include "brain_sim/ReplayFile.h"
#include "brain_sim/RunStats.h"
#include "brain_sim/Scenario.h"
#include "brain_sim/World.h"

namespace brain_sim {

struct SimOptions {
    std::string scenario_path;
    std::string replay_path;
    Policy policy = Policy::kService;
    double speed = 1.0;
    bool loop = false;
    double duration_s = 0;  // 0: the scenario's length (without end when looping)
    double warmup_s = 0;
    int64_t grace_us = 2000;
    std::string record_path;  // also write every sample sent to this replay file
    uint64_t frames = 0;      // stop once this many samples are sent (0: no limit)
};

const char* PolicyName(Policy policy);
bool ParsePolicy(const std::string& text, Policy* out);

class Simulator {
  public:
    Simulator(const SimOptions& options, FILE* log) : options_(options), log_(log) {}

    // Reads the scenario (or replay) and the tables, creates the module's parameter files and
    // opens both sockets. False with a message on failure.
    bool Setup(std::string* error);
    // Runs until the scenario (or replay) ends, the duration is reached or `stop` is set; then
    // logs the summary. Returns 0.
    int Run(const std::atomic<bool>& stop);

  private:
    void runScenario(const std::atomic<bool>& stop);
    void runReplay(const std::atomic<bool>& stop);
    void readParameters();
    // Applies and logs every waiting control message, stamped with simulated time now_us.
    bool drainControl(uint64_t now_us);
    // Waits up to the grace for the service's answer to the sample just sent.
    void awaitAnswer(uint64_t now_us);
    // Waits until `deadline_ns` (monotonic), draining control messages meanwhile.
    void waitUntil(int64_t deadline_ns, uint64_t now_us, const std::atomic<bool>& stop);
    void sendSample(android::durazozavid::PERF_SAMPLE sample, uint64_t frame);
    bool enoughSent() const { return options_.frames > 0 && sent_ >= options_.frames; }
    void logLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

    SimOptions options_;
    FILE* log_;
    Scenario scenario_;
    HandsetTables tables_;
    std::vector<android::durazozavid::PERF_SAMPLE> replay_;
    brain_testing::SampleDevice device_;
    brain_testing::ControlSocket control_;
    RequestTable requests_;
    ReplayRecorder recorder_;
    int perfReady_ = -1;
    std::string fpsBoost_;
    uint64_t lastSentFrame_ = 0;
    uint64_t sent_ = 0;
};

}  // namespace brain_sim
