/*
 * Drives a simulation against an external service. It sends PERF_SAMPLE records through a device
 * endpoint, takes the service's requests from a control socket, and watches two parameter files.
 * Setup loads either a replay file or a scenario with handset tables, creates the parameter files
 * and opens the endpoints, and Run then loops frame by frame. A sample is sent only while the
 * perf-ready value is positive, and that value becomes the sample's pid. After each send the loop
 * waits for the service's answer, and the requests it applies to requests_ shape World's choices
 * under the service policy.
 */
#include "brain_sim/Simulator.h"

#include <platform/fs.h>
#include <platform/root.h>
#include <time.h>

#include <cstdarg>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <kestrel/kt_device.h>

namespace brain_sim {

namespace {

constexpr int64_t kQuiet_us = 300;          // an answer is complete after this much silence
constexpr int64_t kIdleFrame_ns = 1000000;  // pace of unsampled frames when running flat out

int64_t MonotonicNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

// A missing or empty file yields an empty word, which readParameters treats as no change.
std::string ReadWord(const std::string& systemPath) {
    std::ifstream in(platform::RootPath(systemPath));
    std::string word;
    in >> word;
    return word;
}

// The parent directory is created, and the initial value is written only when the file does not
// exist, so a value already present is kept.
void EnsureParameter(const std::string& systemPath, const std::string& initial) {
    const std::string path = platform::RootPath(systemPath);
    platform::MakeDirs(path.substr(0, path.rfind('/')));
    std::ifstream probe(path);
    if (!probe) platform::WriteFileAtomic(path, initial);
}

}  // namespace

const char* PolicyName(Policy policy) {
    switch (policy) {
        case Policy::kService:
            return "service";
        case Policy::kAllMax:
            return "max";
        case Policy::kSchedutil:
            return "schedutil";
        case Policy::kOracle:
            return "oracle";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

bool ParsePolicy(const std::string& text, Policy* out) {
    for (Policy p : {Policy::kService, Policy::kAllMax, Policy::kSchedutil, Policy::kOracle}) {
        if (text == PolicyName(p)) {
            *out = p;
            return true;
        }
    }
    return false;
}

// Each line is flushed at once, so the log can be followed while the simulation runs.
void Simulator::logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(log_, format, args);
    va_end(args);
    std::fputc('\n', log_);
    std::fflush(log_);
}

bool Simulator::Setup(std::string* error) {
    if (!options_.replay_path.empty()) {
        // An empty replay file counts as a failure, like an unreadable one.
        if (!ReadReplay(options_.replay_path, &replay_) || replay_.empty()) {
            *error = "cannot read replay " + options_.replay_path;
            return false;
        }
    } else {
        std::ifstream in(options_.scenario_path);
        std::stringstream text;
        text << in.rdbuf();
        // ParseScenario fills error when parsing fails; an unreadable file leaves error empty, so
        // the generic message is used.
        if (!in || !ParseScenario(text.str(), &scenario_, error)) {
            if (error->empty()) *error = "cannot read scenario " + options_.scenario_path;
            return false;
        }
        // Handset tables are needed only to generate frames, so replay mode skips them.
        if (!tables_.Load(scenario_.package, error)) return false;
    }
    // The parameter files are created before the endpoints open, so they exist by the time the
    // service can connect.
    EnsureParameter(kestrel::kPerfReadyPath, "-1");
    EnsureParameter(kestrel::kFpsBoostEnablePath, "1");
    if (!control_.Open()) {
        *error = "cannot listen at " + platform::RootPath("/dev/socket/control_daemon");
        return false;
    }
    if (!device_.Open(kestrel::kDevicePath)) {
        *error = "cannot serve " + platform::RootPath(kestrel::kDevicePath);
        return false;
    }
    if (!options_.record_path.empty() && !recorder_.Open(options_.record_path)) {
        *error = "cannot write " + options_.record_path;
        return false;
    }
    return true;
}

void Simulator::readParameters() {
    // The service truncates and then writes: an empty file is a write in progress.
    const std::string ready = ReadWord(kestrel::kPerfReadyPath);
    // An empty read keeps the previous value rather than seeing 0 from a half-written file.
    const int value = ready.empty() ? perfReady_ : std::atoi(ready.c_str());
    if (value != perfReady_) {
        perfReady_ = value;
        // Parameter changes are tagged with the last frame sent, not the frame about to be
        // generated.
        logLine("perf_ready frame=%llu value=%d", static_cast<unsigned long long>(lastSentFrame_),
                value);
    }
    const std::string boost = ReadWord(kestrel::kFpsBoostEnablePath);
    if (!boost.empty() && boost != fpsBoost_) {
        fpsBoost_ = boost;
        logLine("fps_boost_enable frame=%llu value=%s",
                static_cast<unsigned long long>(lastSentFrame_), boost.c_str());
    }
}

// Returns true only when at least one request was applied; malformed messages, marks and group
// changes are logged but do not count as an answer.
bool Simulator::drainControl(uint64_t now_us) {
    std::vector<std::string> wires;
    control_.ReceiveAll(&wires);
    bool adjusted = false;
    const auto frame = static_cast<unsigned long long>(lastSentFrame_);
    for (const std::string& wire : wires) {
        const std::optional<ControlMessage> message = ParseControlMessage(wire);
        if (!message) {
            logLine("bad_control frame=%llu %s", frame, wire.c_str());
            continue;
        }
        if (message->kind == ControlMessage::kMark) {
            logLine("mark frame=%llu %s", frame, message->mark.c_str());
            continue;
        }
        const control_daemon::Request& r = message->request;
        if (r.kind == control_daemon::Request::kSetGroup) {
            logLine("group frame=%llu value=%d", frame, r.group);
            continue;
        }
        adjusted = true;
        requests_.Apply(r, now_us);
        logLine("adjust frame=%llu t_ms=%.1f cat=%d type=%d prio=%d timeout=%u v=%lu,%lu,%lu,%lu",
                frame, now_us / 1000.0, r.category, r.type, r.prio, r.timeout, r.values[0],
                r.values[1], r.values[2], r.values[3]);
    }
    return adjusted;
}

void Simulator::awaitAnswer(uint64_t now_us) {
    // The loop waits up to grace_us for the first applied request. Once one arrives, it keeps
    // draining for as long as more traffic arrives within kQuiet_us. Marks alone never end the
    // wait early, so the whole grace period is spent.
    const int64_t deadline = MonotonicNs() + options_.grace_us * 1000;
    bool answered = false;
    for (;;) {
        const int64_t wait_us = answered ? kQuiet_us : (deadline - MonotonicNs()) / 1000;
        if (wait_us <= 0 || !control_.WaitReadable(wait_us)) break;
        answered |= drainControl(now_us);
    }
}

// Control traffic is still handled during pacing waits, and a stop request ends the wait early.
void Simulator::waitUntil(int64_t deadline_ns, uint64_t now_us, const std::atomic<bool>& stop) {
    for (;;) {
        const int64_t left_ns = deadline_ns - MonotonicNs();
        if (left_ns <= 0 || stop.load()) return;
        if (control_.WaitReadable(left_ns / 1000)) drainControl(now_us);
    }
}

void Simulator::sendSample(android::durazozavid::PERF_SAMPLE sample, uint64_t frame) {
    device_.Send(sample);
    // Without a record file, Append writes nothing.
    recorder_.Append(sample);
    lastSentFrame_ = frame;
    ++sent_;
}

int Simulator::Run(const std::atomic<bool>& stop) {
    logLine("ready root=%s policy=%s mode=%s", platform::RootDir().c_str(),
            PolicyName(options_.policy), replay_.empty() ? "scenario" : "replay");
    if (replay_.empty()) {
        runScenario(stop);
    } else {
        runReplay(stop);
    }
    return 0;
}

void Simulator::runScenario(const std::atomic<bool>& stop) {
    World world(scenario_, tables_, options_.policy, options_.loop);
    RunStats stats(options_.warmup_s,
                   [this](const SecondStats& s) { logLine("%s", FormatSecond(s).c_str()); });
    // This marks the wall-clock start of the frame, which paces the first frame when speed is
    // positive.
    int64_t frameStart_ns = MonotonicNs();
    while (!stop.load() && !world.Finished() && !enoughSent() &&
           (options_.duration_s <= 0 || world.Now_us() < options_.duration_s * 1e6)) {
        readParameters();
        drainControl(world.Now_us());
        const FrameRecord f = world.NextFrame(requests_);
        // Whether this frame is sampled depends on the perf-ready value read at the top of this
        // iteration.
        const bool sampled = perfReady_ > 0;
        logLine(
            "frame %llu t_ms=%.1f scene=%s pid=%d tid=%u inst=%.0f l2=%.0f l3=%.0f "
            "cluster=%d cpu=%d ddr=%d runtime_us=%.0f length_us=%.0f jank=%d ofps=%d "
            "energy_uj=%.1f temp=%.1f sampled=%d",
            static_cast<unsigned long long>(f.index), f.start_s * 1000.0, f.scene.c_str(),
            perfReady_, f.tid, f.inst, f.l2, f.l3, f.point.cluster, f.point.cpu_khz,
            f.point.ddr_mhz, f.runtime_us, f.length_us, f.jank ? 1 : 0, f.ofps, f.energy_uj,
            f.temperature_c, sampled ? 1 : 0);
        stats.Add(f);

        if (options_.speed > 0) {
            // The simulated frame length is scaled by speed: a 16667 us frame at speed 2 waits
            // until 8.33 ms after the frame's start.
            waitUntil(frameStart_ns + static_cast<int64_t>(f.length_us * 1000.0 / options_.speed),
                      world.Now_us(), stop);
        } else if (!sampled && options_.policy == Policy::kService) {
            // When running flat out under the service policy and the service has not yet enabled
            // sampling, frames advance one per kIdleFrame_ns instead of racing through the
            // scenario.
            waitUntil(MonotonicNs() + kIdleFrame_ns, world.Now_us(), stop);
        }
        // The next frame is paced from here, so time spent sending and awaiting the answer counts
        // toward that frame's wall-clock budget.
        frameStart_ns = MonotonicNs();
        if (sampled) {
            // The sample describes the frame just generated, and the answer then shapes the next
            // frame's point.
            sendSample(world.Sample(static_cast<uint32_t>(perfReady_)), f.index);
            awaitAnswer(world.Now_us());
        }
    }
    // Flushes the last second's bucket before the summary line.
    stats.Finish();
    logLine("%s", stats.Summary(PolicyName(options_.policy)).c_str());
}

void Simulator::runReplay(const std::atomic<bool>& stop) {
    size_t next = 0;
    uint64_t previousTimestamp = 0;
    uint64_t now_us = 0;
    while (!stop.load() && !enoughSent()) {
        // When looping, the timestamp memory is reset, so the wrap to the first sample adds no
        // gap.
        if (next == replay_.size()) {
            if (!options_.loop) break;
            next = 0;
            previousTimestamp = 0;
        }
        readParameters();
        drainControl(now_us);
        // While sampling is off, no replay sample is used up; the loop idles in 1 ms waits.
        if (perfReady_ <= 0) {
            waitUntil(MonotonicNs() + kIdleFrame_ns, now_us, stop);
            continue;
        }
        android::durazozavid::PERF_SAMPLE sample = replay_[next];
        // The first sample and any sample whose timestamp goes backwards add no gap. Timestamps
        // 1000 then 17667 add 16667 us.
        const uint64_t gap_us = previousTimestamp == 0 || sample.timestamp_us < previousTimestamp
                                    ? 0
                                    : sample.timestamp_us - previousTimestamp;
        previousTimestamp = sample.timestamp_us;
        now_us += gap_us;
        if (options_.speed > 0) {
            waitUntil(MonotonicNs() + static_cast<int64_t>(gap_us * 1000.0 / options_.speed),
                      now_us, stop);
        }
        // The recorded pid is replaced with the current perf-ready value.
        sample.pid = static_cast<uint32_t>(perfReady_);
        // The index advances before logging, so logged frame numbers start at 1.
        ++next;
        logLine("frame %zu t_ms=%.1f pid=%d replay=1 sampled=1", next, now_us / 1000.0, perfReady_);
        sendSample(sample, next);
        awaitAnswer(now_us);
    }
}

}  // namespace brain_sim
