// The simulated handset's own rules: the control-daemon wire and what requests do, scenario
// files, the frame model and its samples, and replay files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <kestrel/kt_device.h>
#include <platform/temp_root.h>

#include <atomic>
#include <thread>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "brain_sim/ControlRequests.h"
#include "brain_sim/Governor.h"
#include "brain_sim/HandsetTables.h"
#include "brain_sim/ReplayFile.h"
#include "brain_sim/Scenario.h"
#include "brain_sim/Simulator.h"
#include "brain_sim/World.h"

namespace brain_sim {
namespace {

using android::durazozavid::PERF_SAMPLE;

// A request serialised by the control daemon's own client must parse back to an equal request, so
// the simulator and the real wire cannot drift apart.
TEST(ControlMessageTest, ParsesTheClientsWire) {
    const control_daemon::Request sent =
        control_daemon::AdjustRequest(1, 4, 2, 33333, 1766400, 1766400);
    const std::optional<ControlMessage> adjust = ParseControlMessage(sent.ToWire());
    ASSERT_TRUE(adjust.has_value());
    EXPECT_TRUE(adjust->request == sent);

    const std::optional<ControlMessage> mark = ParseControlMessage("mark pause returned");
    ASSERT_TRUE(mark.has_value());
    EXPECT_EQ(ControlMessage::kMark, mark->kind);
    EXPECT_EQ("pause returned", mark->mark);

    // A group line parses as a request whose group field carries the number.
    EXPECT_EQ(1, ParseControlMessage("group 1")->request.group);
    // Refused: an empty line, an unknown verb, a non-numeric field, adjust lines with three or
    // nine numbers, and group without its number.
    for (const char* bad : {"", "adjust 1 4 2", "adjust 1 4 2 100 1 2 3 4 5", "hello 1",
                            "adjust x 4 2 100 1 2 3 4", "group"}) {
        EXPECT_FALSE(ParseControlMessage(bad).has_value()) << bad;
    }
}

// Requests are keyed by their first field; Apply takes the current time in microseconds, and
// Find(key, now) returns the entry only while it has not expired.
TEST(RequestTableTest, ReplaceReleaseAndExpire) {
    RequestTable table;
    table.Apply(control_daemon::AdjustRequest(1, 4, 0, 1000, 100, 200), 0);
    // Same key 1 again: the later request replaces the first, so the minimum is 300, not 100, and
    // the expiry restarts from 500, giving 500 + 5000 = 5500.
    table.Apply(control_daemon::AdjustRequest(1, 4, 0, 5000, 300, 300), 500);  // replaces
    const RequestTable::Active* a = table.Find(1, 600);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(300u, a->minimum);
    EXPECT_NE(nullptr, table.Find(1, 5499));
    // The end is exclusive: the entry is found at 5499 and gone at 5500.
    EXPECT_EQ(nullptr, table.Find(1, 5500)) << "the time-out is in microseconds";

    // Keys 2 and 0 are both held; key 0 was applied later (at 10 against 0), so it is the newest
    // CPU category.
    table.Apply(control_daemon::AdjustRequest(2, 4, 0, 1000000, 1, 1), 0);
    table.Apply(control_daemon::AdjustRequest(0, 4, 0, 1000000, 1, 1), 10);
    EXPECT_EQ(0, table.NewestCpuCategory(20, 3));
    table.Apply(control_daemon::AdjustRequest(0, 5, 0, 0xFFFFFFFFu), 30);  // release
    EXPECT_EQ(nullptr, table.Find(0, 31));
    // Releasing key 0 falls back to the older key 2, which is still within its time-out.
    EXPECT_EQ(2, table.NewestCpuCategory(31, 3));
    // Releasing a key that was never applied is accepted and leaves nothing behind.
    table.Apply(control_daemon::AdjustRequest(4, 5, 0, 0xFFFFFFFFu), 40);  // holds nothing
    EXPECT_EQ(nullptr, table.Find(4, 41));
}

TEST(ScenarioTest, ParsesDirectivesAndRefusesBadLines) {
    Scenario s;
    std::string error;
    ASSERT_TRUE(
        ParseScenario("refresh_hz 90\n"
                      "scene a duration_s=2 inst=1e6 l2=10 l3=1 # comment\n"
                      "scene b duration_s=3 inst=2e6 l2=20 l3=2 var=0.1 fps=30\n"
                      "temperature 0 30\ntemperature 4 40\n"
                      "throttle 35 1000\nrender_thread 2.5 77\n",
                      &s, &error))
        << error;
    EXPECT_EQ(90, s.refresh_hz);
    // Scene durations add up: 2 s + 3 s = 5 s, and SceneAt switches to b exactly at 2.0 s.
    EXPECT_DOUBLE_EQ(5.0, s.Duration_s());
    EXPECT_EQ("a", s.SceneAt(1.99).name);
    EXPECT_EQ("b", s.SceneAt(2.0).name);
    EXPECT_EQ(30, s.SceneAt(4).fps);
    // Temperature is interpolated between the points at 0 s (30) and 4 s (40), so 2 s gives 35.
    EXPECT_DOUBLE_EQ(35.0, s.TemperatureAt(2));
    // The throttle applies only from 35 degrees on; below it ThrottleKhzAt returns 0.
    EXPECT_EQ(0, s.ThrottleKhzAt(34.9));
    EXPECT_EQ(1000, s.ThrottleKhzAt(35));
    EXPECT_EQ(77u, s.RenderTidAt(3));

    // Refused: an empty file, refresh_hz 0, a scene without duration_s, an unknown scene key, an
    // unknown directive, and a render thread id of 0.
    for (const char* bad : {"", "refresh_hz 0\nscene a duration_s=1 inst=1", "scene a inst=1",
                            "scene a duration_s=1 inst=1 bogus=3", "nonsense 1",
                            "scene a duration_s=1 inst=1\nrender_thread 1 0"}) {
        EXPECT_FALSE(ParseScenario(bad, &s, &error)) << bad;
    }
}

// Copies the real brain data files into a temporary root so HandsetTables loads them as the
// handset would, here for the launcher package.
class WorldTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* file :
             {"power_data.csv", "package_name_mapping.txt", "weight_table/weight_file_1.csv",
              "weight_table/weight_file_2.csv"}) {
            // The files come from the build's data directory and keep their relative path under
            // the temporary root.
            std::ifstream in(std::string(BRAIN_DATA_DIR) + "/vendor/etc/ais/" + file);
            std::stringstream text;
            text << in.rdbuf();
            ASSERT_TRUE(root_.WriteFile(std::string("/vendor/etc/ais/") + file, text.str()));
        }
        std::string error;
        ASSERT_TRUE(tables_.Load("com.velmora.launcher", &error)) << error;
    }

    // One 10 s scene with fixed work per frame and model_noise 0, so frames repeat exactly; the
    // render thread id is 900 from time 0, and fps 0 leaves the frame rate uncapped.
    Scenario Steady(double inst, int fps = 0) {
        Scenario s;
        std::string error;
        std::ostringstream text;
        text << "refresh_hz 60\nmodel_noise 0\nrender_thread 0 900\nscene s duration_s=10 inst="
             << inst << " l2=1e4 l3=1e3" << (fps ? " fps=" + std::to_string(fps) : "");
        EXPECT_TRUE(ParseScenario(text.str(), &s, &error)) << error;
        return s;
    }

    platform::TempRoot root_;
    HandsetTables tables_;
    RequestTable requests_;
};

TEST_F(WorldTest, FramesFollowTheLockedPointAndRoundUpToVsync) {
    World world(Steady(2e7), tables_, Policy::kService, false);
    // Locked low: the frame needs several vsync periods.
    requests_.Apply(control_daemon::AdjustRequest(0, 4, 0, 10000000, 300000, 300000), 0);
    requests_.Apply(control_daemon::AdjustRequest(5, 4, 0, 10000000, 547), 0);
    const FrameRecord slow = world.NextFrame(requests_);
    EXPECT_EQ(0, slow.point.cluster);
    EXPECT_EQ(300000, slow.point.cpu_khz);
    EXPECT_EQ(547, slow.point.ddr_mhz);
    const double vsync = 1e6 / 60;
    // Frame length is the runtime rounded up to whole vsync periods of 16666.7 us at 60 Hz, so a
    // runtime of 40000 us gives three periods, 50000 us.
    EXPECT_NEAR(std::ceil(slow.runtime_us / vsync) * vsync, slow.length_us, 1e-6);
    // Spanning more than one period counts as jank.
    EXPECT_TRUE(slow.jank);

    // Released: once its utilisation has settled, the kernel's governor keeps to one period.
    requests_.Apply(control_daemon::AdjustRequest(0, 5, 0, 0xFFFFFFFFu), world.Now_us());
    requests_.Apply(control_daemon::AdjustRequest(5, 5, 0, 0xFFFFFFFFu), world.Now_us());
    // Sixty frames, one second, let the governor's utilisation settle before the measured frame.
    for (int i = 0; i < 60; ++i) world.NextFrame(requests_);
    const FrameRecord fast = world.NextFrame(requests_);
    EXPECT_GT(fast.point.cpu_khz, 300000);
    EXPECT_FALSE(fast.jank);
    EXPECT_NEAR(vsync, fast.length_us, 1e-6);
    // The test expects the frame in one period at the governor's point to cost less energy than
    // the frame stretched over several periods at the locked point.
    EXPECT_LT(fast.energy_uj, slow.energy_uj);
}

TEST_F(WorldTest, AllMaxIgnoresRequestsAndAnAppCapKeepsItsInterval) {
    // kAllMax takes the last cluster with its top CPU and DDR levels and ignores the 300000 kHz
    // lock applied next.
    World world(Steady(1e6, 30), tables_, Policy::kAllMax, false);
    requests_.Apply(control_daemon::AdjustRequest(0, 4, 0, 10000000, 300000, 300000), 0);
    const FrameRecord f = world.NextFrame(requests_);
    EXPECT_EQ(tables_.Clusters() - 1, f.point.cluster);
    EXPECT_EQ(tables_.CpuLevels(f.point.cluster).back(), f.point.cpu_khz);
    EXPECT_EQ(tables_.DdrLevels().back(), f.point.ddr_mhz);
    // With fps=30 on a 60 Hz display each frame spans two periods: 2e6 / 60 = 33333.3 us.
    EXPECT_NEAR(2e6 / 60, f.length_us, 1e-6) << "a 30 fps app on a 60 Hz display";
    EXPECT_FALSE(f.jank);
}

TEST_F(WorldTest, SamplesCarryCumulativeCountersAndPerFrameRunTime) {
    World world(Steady(5e6), tables_, Policy::kSchedutil, false);
    world.NextFrame(requests_);
    // The argument to Sample is the pid the sample reports.
    const PERF_SAMPLE a = world.Sample(42);
    const FrameRecord second = world.NextFrame(requests_);
    const PERF_SAMPLE b = world.Sample(42);
    EXPECT_EQ(42u, b.pid);
    EXPECT_EQ(900u, b.threads[0].tid);
    // Instruction counters are cumulative, so the second frame's count is the difference between
    // the two samples.
    EXPECT_EQ(static_cast<uint64_t>(second.inst),
              b.threads[0].instruction - a.threads[0].instruction);
    // schedstat, unlike the instruction counter, holds this frame's runtime alone, in nanoseconds.
    EXPECT_EQ(static_cast<uint64_t>(second.runtime_us * 1000), b.threads[0].schedstat);
    // Time stamps are the frame ends rounded to whole microseconds.
    EXPECT_NEAR(second.length_us, static_cast<double>(b.timestamp_us - a.timestamp_us), 1.0);
    EXPECT_EQ(2u, b.notify_start_ts_us) << "the frame number";
    // clus_req_freq is indexed by cluster and holds the chosen kHz for the frame's cluster.
    EXPECT_EQ(static_cast<uint32_t>(second.point.cpu_khz), b.clus_req_freq[second.point.cluster]);
    EXPECT_EQ(static_cast<uint64_t>(second.point.ddr_mhz), b.ddr_freq);
}

// The world is not the service's model: its physics (IPC per cluster and scene, L2 and L3 miss
// costs, a per-frame overhead) differs from the racing game's weight table at every operating
// point by a few per cent, never by more than a fifth.
TEST_F(WorldTest, PhysicsDeviatesFromTheServiceTablesWithinAFifth) {
    // BRAIN_SIM_SCENARIOS is a build-time path to the shipped scenario files.
    std::ifstream in(std::string(BRAIN_SIM_SCENARIOS) + "/game.scenario");
    std::stringstream text;
    text << in.rdbuf();
    Scenario game;
    std::string error;
    ASSERT_TRUE(ParseScenario(text.str(), &game, &error)) << error;
    HandsetTables racer;
    ASSERT_TRUE(racer.Load(game.package, &error)) << error;
    // The game scenario's package must map to weight file 2, the racing game's table these bounds
    // are about.
    ASSERT_EQ(2, racer.WeightFile());
    const World world(game, racer, Policy::kSchedutil, false);
    // Both bounds start at zero, so the checked range always includes no deviation.
    double lowest = 0, highest = 0;
    for (const Scene& scene : game.scenes) {
        const Work work{scene.inst, scene.l2, scene.l3};
        for (int c = 0; c < racer.Clusters(); ++c) {
            double clusterLow = 0, clusterHigh = 0;
            for (int khz : racer.CpuLevels(c)) {
                for (int mhz : racer.DdrLevels()) {
                    const double table = racer.TableRuntime_us(c, khz, mhz, work);
                    ASSERT_FALSE(std::isnan(table)) << c << " " << khz << " " << mhz;
                    // Relative deviation of world from table, e.g. 1.05 times the table runtime
                    // gives +0.05, printed as +5.0%.
                    const double deviation = world.Runtime_us(scene, c, khz, mhz, work) / table - 1;
                    clusterLow = std::min(clusterLow, deviation);
                    clusterHigh = std::max(clusterHigh, deviation);
                }
            }
            std::printf("scene %-7s cluster %d: world vs table %+5.1f%% .. %+5.1f%%\n",
                        scene.name.c_str(), c, 100 * clusterLow, 100 * clusterHigh);
            lowest = std::min(lowest, clusterLow);
            highest = std::max(highest, clusterHigh);
        }
    }
    EXPECT_GE(lowest, -0.20);
    EXPECT_LE(highest, 0.20);
    // At least one point must differ by more than 2%, so a world that merely copied the tables
    // fails.
    EXPECT_GT(std::max(-lowest, highest), 0.02) << "the world must not be the tables";
}

// A step from light to full-time work: the utilisation ramps up with the 32 ms half-life, so
// the frequency climbs level by level over several frames; the thread leaves the small cluster
// only once it exceeds its capacity margin.
TEST(GovernorTest, AStepInWorkReachesTheTopAfterThePeltRamp) {
    const std::vector<int> little = {300, 600, 900, 1200, 1500, 1800};
    const std::vector<int> big = {600, 1200, 1800, 2400};
    CpuGovernor governor({little, big}, {400, 1024}, 0);
    const double frame_us = 1e6 / 60;
    double now_us = 0;
    // Account takes cluster, kHz, busy and idle microseconds and the current time; 120 frames of 1
    // ms busy out of 16.7 ms settle the utilisation low.
    for (int i = 0; i < 120; ++i) {  // light: 1 ms of each frame
        now_us += frame_us;
        governor.Account(governor.Cluster(), governor.Khz(governor.Cluster()), 1000,
                         frame_us - 1000, now_us);
    }
    ASSERT_EQ(0, governor.Cluster());
    ASSERT_LT(governor.Khz(0), little.back());

    int firstOnBig = 0, firstAtTop = 0;
    // Stops once the big cluster's top level is reached, or after one second of frames.
    for (int frame = 1; frame <= 60 && firstAtTop == 0; ++frame) {  // busy the whole frame
        now_us += frame_us;
        const int cluster = governor.Cluster();
        governor.Account(cluster, governor.Khz(cluster), frame_us, 0, now_us);
        if (firstOnBig == 0 && governor.Cluster() == 1) firstOnBig = frame;
        if (governor.Cluster() == 1 && governor.Khz(1) == big.back()) firstAtTop = frame;
        if (frame == 1) {
            EXPECT_EQ(0, governor.Cluster()) << "one busy frame does not move the thread";
        }
    }
    // The expectations trace the ramp: migration no earlier than frame 2, the top level later
    // still and not before frame 4.
    EXPECT_GE(firstOnBig, 2);
    ASSERT_GT(firstAtTop, 0) << "never reached the top";
    EXPECT_GT(firstAtTop, firstOnBig);
    EXPECT_GE(firstAtTop, 4) << "the top level came without the ramp";
    std::printf("busy from frame 1: big cluster from frame %d, top level from frame %d\n",
                firstOnBig, firstAtTop);
}

TEST(GovernorTest, DdrFollowsTrafficOnlyAtEachPoll) {
    // The governor starts at the third of the four levels.
    DdrGovernor ddr({500, 1000, 1500, 2000});
    EXPECT_EQ(1500, ddr.Mhz());
    // 2000 misses per ms need 1600 MHz: the level moves at the first poll, not before.
    ddr.Account(2000.0 * 40, 40000);
    EXPECT_EQ(1500, ddr.Mhz());
    ddr.Account(2000.0 * 10, 50000);
    // At the 50 ms poll the traffic is 100000 misses over 50 ms, 2000 per ms, so the 1600 MHz
    // needed rounds up to the 2000 level.
    EXPECT_EQ(2000, ddr.Mhz());
    // 5000 misses over the next 50 ms is 100 per ms, below every level's need, so it drops to the
    // lowest.
    ddr.Account(100.0 * 50, 100000);  // light traffic: the lowest level
    EXPECT_EQ(500, ddr.Mhz());
}

// A replay file holds whole PERF_SAMPLE records; trailing bytes that do not make a full record
// fail the read, as does a missing file.
TEST(ReplayFileTest, RoundTripAndPartialRecords) {
    platform::TempRoot root;
    std::vector<PERF_SAMPLE> samples(3);
    for (uint32_t i = 0; i < samples.size(); ++i) samples[i].timestamp_us = 1000 + i;
    const std::string path = root.dir() + "/a.replay";
    ASSERT_TRUE(WriteReplay(path, samples));
    std::vector<PERF_SAMPLE> read;
    ASSERT_TRUE(ReadReplay(path, &read));
    ASSERT_EQ(3u, read.size());
    EXPECT_EQ(1002u, read[2].timestamp_us);

    std::ofstream(path, std::ios::app) << "partial";
    read.clear();
    EXPECT_FALSE(ReadReplay(path, &read));
    EXPECT_FALSE(ReadReplay(root.dir() + "/missing", &read));
}

TEST(SimulatorReplayTest, PlaysTheFileOnlyWhileAPidIsSetAndRewritesThePid) {
    platform::TempRoot root;
    std::vector<PERF_SAMPLE> samples(4);
    for (uint32_t i = 0; i < samples.size(); ++i) {
        samples[i].pid = 1;
        samples[i].timestamp_us = 5000000 + 16667 * i;
    }
    SimOptions options;
    options.replay_path = root.dir() + "/run.replay";
    options.speed = 0;
    options.grace_us = 0;
    ASSERT_TRUE(WriteReplay(options.replay_path, samples));
    FILE* log = std::fopen((root.dir() + "/sim.log").c_str(), "w");
    ASSERT_NE(nullptr, log);
    Simulator simulator(options, log);
    std::string error;
    ASSERT_TRUE(simulator.Setup(&error)) << error;
    // After Setup, perf_ready under the temporary root holds -1, meaning no pid has been set.
    EXPECT_EQ("-1", root.ReadFile(kestrel::kPerfReadyPath));
    std::atomic<bool> stop{false};
    // Run gets its own thread so the test can act as the service, reading samples through the
    // device.
    std::thread run([&] { simulator.Run(stop); });

    const int fd = kestrel::OpenDevice(kestrel::kDevicePath, O_WRONLY);
    ASSERT_GE(fd, 0);
    // Nothing is played while perf_ready holds -1: the first sample read is the file's first.
    ASSERT_TRUE(root.WriteFile(kestrel::kPerfReadyPath, "321"));
    for (const PERF_SAMPLE& expected : samples) {
        PERF_SAMPLE sample{};
        // Each ioctl returns the next record in file order, its pid replaced by the value written
        // to perf_ready.
        ASSERT_EQ(0, kestrel::DeviceIoctl(fd, android::durazozavid::kPerfSampleRequest, &sample));
        EXPECT_EQ(321u, sample.pid);
        EXPECT_EQ(expected.timestamp_us, sample.timestamp_us);
    }
    // Join returns only because a replay without loop ends once its four samples are read.
    run.join();  // a replay that does not loop ends with its file
    kestrel::CloseDevice(fd);
    std::fclose(log);
    std::ifstream in(root.dir() + "/sim.log");
    std::stringstream lines;
    lines << in.rdbuf();
    EXPECT_NE(std::string::npos, lines.str().find("perf_ready frame=0 value=321\n"));
    // Frame 4's stamp is 5000000 + 3 * 16667 = 5050001 us, 50.0 ms after the first.
    EXPECT_NE(std::string::npos, lines.str().find("frame 4 t_ms=50.0 pid=321 replay=1"));
}

}  // namespace
}  // namespace brain_sim
