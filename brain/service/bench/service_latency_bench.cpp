// The service's answer time: from a sample's hand-over to the Observer's routing (what the
// Observer thread does as soon as its device read returns) to the last control-daemon request
// of that frame, through the worker's wake-up, Brain::Update, Brain::Predict and the selector.
// The brain is trained first, so the frames measured make no training step. Requests go out as
// datagrams to a listening socket, as the real client sends them. The goal is under 200 us at
// the 99th percentile; the median and the 99th percentile are reported beside it, not checked.
#include <benchmark/benchmark.h>
#include <brain_testing/handset_sockets.h>
#include <brain_testing/scenario_samples.h>
#include <control_daemon_backend.h>
#include <platform/root.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

#include "../tests/frame_counter.h"
#include "../tests/handset_root.h"
#include "Brain.h"
#include "DURazozavid.h"
#include "WorkerThread.h"

namespace {

using namespace android;
using namespace android::durazozavid;
using Clock = std::chrono::steady_clock;

constexpr double kGoalP99_us = 200.0;
constexpr int kPid = 7300;
constexpr int kTrainingFrames = 420;
// Frames measured after the training: each benchmark runs exactly this many iterations.
constexpr int kMeasuredFrames = 3000;
constexpr const char* kPackage = "com.example.racer";
constexpr const char* kScenario = R"(
refresh_hz 60
seed 5
package com.example.racer
scene race duration_s=60 inst=2.2e7 l2=2.2e5 l3=2.6e4 var=0.10 swing=0.2 swing_period_s=3
)";

// Sends each request as the real client does and notes when the last one went out.
class TimedDatagramBackend : public control_daemon::Backend {
  public:
    TimedDatagramBackend() : fd_(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        const std::string path = platform::RootPath(control_daemon::kSimulatorSocket);
        address_.sun_family = AF_UNIX;
        std::strncpy(address_.sun_path, path.c_str(), sizeof(address_.sun_path) - 1);
    }
    ~TimedDatagramBackend() override { close(fd_); }

    void Send(const control_daemon::Request& request) override {
        const std::string wire = request.ToWire();
        sendto(fd_, wire.data(), wire.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
               reinterpret_cast<const sockaddr*>(&address_), sizeof(address_));
        std::lock_guard<std::mutex> lock(mutex_);
        last_ = Clock::now();
        ++count_;
    }
    // The time of the last request, and how many came since the previous call.
    Clock::time_point Take(int* count) {
        std::lock_guard<std::mutex> lock(mutex_);
        *count = count_;
        count_ = 0;
        return last_;
    }

  private:
    int fd_;
    sockaddr_un address_{};
    std::mutex mutex_;
    Clock::time_point last_;
    int count_ = 0;
};

// The handset both benchmarks run on: a root laid out as one, the scenario's samples as the
// simulator makes them (the training frames, then the measured ones), and a listening
// control-daemon socket that the timed backend sends to (installed from Open to the handset's
// end) and that each frame drains.
class BenchHandset {
  public:
    ~BenchHandset() { control_daemon::SetBackend(nullptr); }

    // False when the root cannot be laid out or the samples cannot be made.
    bool Open() {
        std::string error;
        if (!InstallHandsetFiles(root_) ||
            !brain_testing::RecordScenarioSamples(
                BRAIN_SIM_PATH, kScenario, kTrainingFrames + kMeasuredFrames, &samples_, &error)) {
            return false;
        }
        sink_.Open();
        control_daemon::SetBackend(&backend_);
        return true;
    }
    // Throws away the requests that reached the socket.
    void Drain() {
        drained_.clear();
        sink_.ReceiveAll(&drained_);
    }
    TimedDatagramBackend& Backend() { return backend_; }
    // The next frame's sample, for the app kPid.
    PERF_SAMPLE NextSample() {
        PERF_SAMPLE sample = samples_.at(next_++);
        sample.pid = kPid;
        return sample;
    }

  private:
    platform::TempRoot root_;  // first: the backend's socket path lies under it
    brain_testing::ControlSocket sink_;
    std::vector<std::string> drained_;
    TimedDatagramBackend backend_;
    std::vector<PERF_SAMPLE> samples_;
    size_t next_ = 0;
};

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * (values.size() - 1))];
}

void BM_SampleToLastRequest(benchmark::State& state) {
    BenchHandset handset;
    if (!handset.Open()) {
        state.SkipWithError("cannot lay out the handset");
        return;
    }
    FrameCounter counter;
    sp<DURazozavid> scheduler = new DURazozavid();
    scheduler->NotifyAppResume(kPackage, kPid);

    uint64_t frames = 0;
    // The answer time of the next frame (us; stale, even negative, when the frame made no
    // request); nothing when its worker did not finish it.
    const auto frame = [&](int* requests) -> std::optional<double> {
        const PERF_SAMPLE sample = handset.NextSample();
        const Clock::time_point handedOver = Clock::now();
        scheduler->GetObserver()->Update(&sample);
        if (!counter.WaitFor(++frames)) return std::nullopt;
        const Clock::time_point last = handset.Backend().Take(requests);
        handset.Drain();
        return std::chrono::duration<double, std::micro>(last - handedOver).count();
    };
    constexpr const char* kUnfinished = "a frame did not finish within 10 s";
    int requests = 0;
    for (int i = 0; i < kTrainingFrames; ++i) {
        if (!frame(&requests)) {
            state.SkipWithError(kUnfinished);
            break;
        }
    }

    std::vector<double> latencies;
    for (auto _ : state) {
        const std::optional<double> latency_us = frame(&requests);
        if (!latency_us || requests == 0) {
            state.SkipWithError(!latency_us ? kUnfinished : "a trained frame made no request");
            break;
        }
        latencies.push_back(*latency_us);
        state.SetIterationTime(*latency_us / 1e6);
    }
    scheduler->Stop();
    if (latencies.empty()) return;
    const double p50 = Percentile(latencies, 0.5);
    const double p99 = Percentile(latencies, 0.99);
    state.counters["median_us"] = p50;
    state.counters["p99_us"] = p99;
    state.counters["p99_of_goal"] = p99 / kGoalP99_us;
}
BENCHMARK(BM_SampleToLastRequest)
    ->UseManualTime()
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMicrosecond);

// The same frames on the caller's thread, Brain::Update then Brain::Predict, without the
// Observer and the worker: what of the answer time is the frame's own work.
void BM_BrainFrameWork(benchmark::State& state) {
    BenchHandset handset;
    if (!handset.Open()) {
        state.SkipWithError("cannot lay out the handset");
        return;
    }
    const sp<Brain> brain = new Brain(kPid, kPackage);
    const auto frame = [&] {
        const PERF_SAMPLE sample = handset.NextSample();
        const Clock::time_point start = Clock::now();
        brain->Update(&sample);
        brain->Predict();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        handset.Drain();
        return us;
    };
    for (int i = 0; i < kTrainingFrames; ++i) frame();
    std::vector<double> latencies;
    for (auto _ : state) {
        const double us = frame();
        latencies.push_back(us);
        state.SetIterationTime(us / 1e6);
    }
    state.counters["median_us"] = Percentile(latencies, 0.5);
    state.counters["p99_us"] = Percentile(latencies, 0.99);
}
BENCHMARK(BM_BrainFrameWork)
    ->UseManualTime()
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
