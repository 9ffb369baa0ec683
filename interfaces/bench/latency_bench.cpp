// Two-way latency of notifyAppResume and dumpsys across processes, next to a raw AF_UNIX
// ping-pong of the same size measured in the same run. Each HIDL benchmark reports its
// ratio to the raw round trip ("x_raw"; the goal is at most 2).
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <csignal>

#include <hidl/HidlTransportSupport.h>
#include <hidl/testing/ChildProcess.h>
#include <hidl/testing/ServiceManagerProcess.h>
#include <platform/temp_root.h>
#include <vendor/velmora/hardware/brain/1.0/IVelmoraBrain.h>

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::velmora::hardware::brain::V1_0::IVelmoraBrain;

namespace {

// Answers every call at once with no work, so each measured round trip is mostly transport;
// dumpsys returns its first argument's length.
class QuietBrain : public IVelmoraBrain {
  public:
    Return<void> notifyAppResume(const hidl_string&, uint32_t) override { return Void(); }
    Return<void> notifyAppPause(const hidl_string&, uint32_t) override { return Void(); }
    Return<void> notifyAppDied(const hidl_string&, uint32_t) override { return Void(); }
    Return<int32_t> dumpsys(const hidl_string& c, const hidl_string&, const hidl_string&) override {
        return static_cast<int32_t>(c.size());
    }
};

// Per-iteration time of the raw ping-pong in nanoseconds, written by BM_RawUnixPingPong and read
// by the HIDL benchmarks. While it is 0 they report no x_raw, which is why the raw benchmark is
// registered first.
double gRawNs = 0;
sp<IVelmoraBrain> gBrain;

// A request of the size a notifyAppResume transaction has, echoed by another process.
void BM_RawUnixPingPong(benchmark::State& state) {
    int sv[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
    pid_t child = fork();
    // The child echoes whatever arrives until the parent's end closes or a write falls short, then
    // leaves with _exit so none of the parent's cleanup runs in it.
    if (child == 0) {
        close(sv[0]);
        char buf[256];
        ssize_t n;
        while ((n = read(sv[1], buf, sizeof(buf))) > 0) {
            if (write(sv[1], buf, static_cast<size_t>(n)) != n) break;
        }
        _exit(0);
    }
    close(sv[1]);
    char msg[200] = {};
    char back[200];
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (write(sv[0], msg, sizeof(msg)) != sizeof(msg)) state.SkipWithError("write");
        size_t got = 0;
        // A stream socket can hand back fewer bytes than asked, so each iteration reads until all
        // 200 echoed bytes are back.
        while (got < sizeof(back)) {
            ssize_t n = read(sv[0], back + got, sizeof(back) - got);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    }
    auto ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // Timed with the same steady clock over the whole loop as RunHidl uses, so the two figures
    // compare directly.
    gRawNs = ns / static_cast<double>(state.iterations());
    close(sv[0]);
    kill(child, SIGKILL);
}

template <typename Call>
void RunHidl(benchmark::State& state, Call call) {
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!call()) state.SkipWithError("call failed");
    }
    auto ns =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // For example, 36,000 ns per HIDL call against 20,000 ns per raw round trip gives x_raw 1.8.
    if (gRawNs > 0) state.counters["x_raw"] = ns / static_cast<double>(state.iterations()) / gRawNs;
}

void BM_NotifyAppResume(benchmark::State& state) {
    RunHidl(state, [] { return gBrain->notifyAppResume("com.example.game", 4321).isOk(); });
}

void BM_Dumpsys(benchmark::State& state) {
    RunHidl(state, [] { return gBrain->dumpsys("set_loglevel", "3", "").isOk(); });
}

}  // namespace

int main(int argc, char** argv) {
    platform::TempRoot root;
    ::android::hardware::testing::ServiceManagerProcess manager;
    if (!manager.ok()) return 1;
    ::android::hardware::testing::PipeSignal registered;
    ::android::hardware::testing::ChildProcess server([&] {
        ::android::hardware::configureRpcThreadpool(1, true);
        // One binder thread, joined by the server's main thread. Registration is signalled only
        // after it succeeds, and a failure ends the child with status 3.
        sp<QuietBrain> brain = new QuietBrain();
        if (brain->registerAsService() != ::android::OK) return 3;
        registered.send();
        ::android::hardware::joinRpcThreadpool();
        return 0;
    });
    // Main waits for that signal before looking up the service; any result other than 1 ends with
    // status 1.
    if (registered.receive() != 1) return 1;
    gBrain = IVelmoraBrain::getService();
    if (gBrain == nullptr) return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("RawUnixPingPong", BM_RawUnixPingPong);
    benchmark::RegisterBenchmark("HIDL_notifyAppResume", BM_NotifyAppResume);
    benchmark::RegisterBenchmark("HIDL_dumpsys", BM_Dumpsys);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Drops the proxy before main returns, while the processes started above still exist.
    gBrain = nullptr;
    return 0;
}
