// The real service program with the service manager and the handset simulator, each in its own
// process: what the kernel module's parameters and the control daemon see.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "service_process_harness.h"

namespace android {
namespace durazozavid {
namespace {

constexpr uint32_t kPid = 6100;
constexpr unsigned kRelease = 0xFFFFFFFFu;
constexpr unsigned kDefaultLockPeriod = 300000;
constexpr size_t kFirstSelectingSample = 302;  // 1 sample sets the counters, 300 train

bool IsCpu(const SimEvent& e) {
    return e.kind == SimEvent::kAdjust && e.category <= 2;
}

// The CPU decision of each selecting frame: its first CPU-cluster request or release (a cluster
// change adds a release of the old cluster right after it).
std::vector<SimEvent> CpuDecisions(const std::vector<SimEvent>& events) {
    std::vector<SimEvent> decisions;
    bool previousWasCpu = false;
    for (const SimEvent& e : events) {
        if (e.kind != SimEvent::kAdjust) continue;
        if (IsCpu(e) && !previousWasCpu) decisions.push_back(e);
        previousWasCpu = IsCpu(e);
    }
    return decisions;
}

std::vector<SimEvent> After(const std::vector<SimEvent>& events, const std::string& mark) {
    auto it = std::find_if(events.begin(), events.end(), [&](const SimEvent& e) {
        return e.kind == SimEvent::kMark && e.text == mark;
    });
    return std::vector<SimEvent>(it == events.end() ? events.end() : it + 1, events.end());
}

uint64_t FirstSampledFrame(const std::vector<SimEvent>& events) {
    for (const SimEvent& e : events) {
        if (e.kind == SimEvent::kFrame && e.sampled) return e.frame;
    }
    return 0;
}

const SimEvent* FirstAdjust(const std::vector<SimEvent>& events) {
    for (const SimEvent& e : events) {
        if (e.kind == SimEvent::kAdjust) return &e;
    }
    return nullptr;
}

TEST_F(ServiceProcessTest, TrainsThenRequestsAFittingPointOrReleasesOnEveryFrame) {
    ASSERT_EQ(0, static_cast<int32_t>(brain_->dumpsys("set_dumpfile", "true", "")));
    ASSERT_TRUE(brain_->notifyAppResume(kPackage, kPid).isOk());
    EXPECT_EQ(std::to_string(kPid), PerfReady());
    EXPECT_EQ("0", Boost());

    // Two dump batches of 300 rows: the training frames and the first selecting ones.
    const std::string dumpPath = root_.Path("/data/ais_dump.csv");
    ASSERT_TRUE(platform::WaitUntil([&] { return ReadCsv(dumpPath).size() >= 601; }, kWaitLimit,
                                    kPollStep));
    const std::vector<SimEvent> events = SimEvents();

    const SimEvent* first = FirstAdjust(events);
    ASSERT_NE(nullptr, first);
    EXPECT_GE(first->frame - FirstSampledFrame(events) + 1, kFirstSelectingSample)
        << "a request before the predictor had its training frames";

    // The dump row of a frame carries the choice made after the frame before it; the frames
    // that select have an allow time.
    const std::vector<std::vector<std::string>> rows = ReadCsv(dumpPath);
    const std::vector<std::string>& header = rows[0];
    for (const std::vector<std::string>& row : rows) ASSERT_GE(row.size(), 90u);
    const auto column = [&](const char* name) {
        return std::find(header.begin(), header.end(), name) - header.begin();
    };
    const size_t allowTime = column("allow time");
    const size_t cluster = column("[Sel]cluster");
    const size_t cpu = column("[Sel]CPU freq");
    ASSERT_LT(cpu, header.size());
    size_t firstSelecting = 1;
    while (firstSelecting < rows.size() && rows[firstSelecting][allowTime] == "0") {
        ++firstSelecting;
    }
    ASSERT_LT(firstSelecting + 1, rows.size());

    // Requests last the selector's default lock period until the main stage sets two frame
    // periods of the effective frame rate.
    const size_t efps = column("EFPS");
    std::set<unsigned> lockPeriods = {kDefaultLockPeriod};
    for (size_t r = 1; r < rows.size(); ++r) {
        const int rate = std::stoi(rows[r][efps]);
        if (rate <= 0) continue;
        const float period_s = static_cast<float>((1.0 / rate) * 2.0);
        lockPeriods.insert(static_cast<unsigned>(period_s * 1000000.0f));
    }

    const std::vector<SimEvent> decisions = CpuDecisions(events);
    const size_t compared = std::min(decisions.size(), rows.size() - firstSelecting - 1);
    ASSERT_GT(compared, 200u);
    size_t requests = 0;
    for (size_t i = 0; i < compared; ++i) {
        SCOPED_TRACE(testing::Message() << "decision " << i);
        const std::vector<std::string>& chosen = rows[firstSelecting + 1 + i];
        const std::string& budget = rows[firstSelecting + i][allowTime];
        const unsigned long freq = std::stoul(chosen[cpu]);
        const SimEvent& d = decisions[i];
        EXPECT_EQ(std::stoi(chosen[cluster]), d.category);
        if (budget == "nan") {
            EXPECT_EQ(0u, freq) << "no point fits a budget of NaN";
        }
        if (freq != 0) {
            ++requests;
            EXPECT_EQ(4, d.type);
            // A lock (minimum = maximum), or an upper bound only in the main stage's CPU mode 1.
            EXPECT_TRUE(d.values[0] == freq || d.values[0] == 0) << d.values[0];
            EXPECT_EQ(freq, d.values[1]);
            EXPECT_TRUE(lockPeriods.count(d.timeout)) << d.timeout;
        } else {
            EXPECT_EQ(5, d.type);
            EXPECT_EQ(kRelease, d.timeout);
        }
    }
    EXPECT_GT(requests, compared / 2);
}

TEST_F(ServiceProcessTest, PauseStopsSamplingAndASecondResumeReusesTheLearnedBrain) {
    ASSERT_TRUE(brain_->notifyAppResume(kPackage, kPid).isOk());
    ASSERT_TRUE(platform::WaitUntil([&] { return FirstAdjust(SimEvents()) != nullptr; }, kWaitLimit,
                                    kPollStep));

    ASSERT_TRUE(brain_->notifyAppPause(kPackage, kPid).isOk());
    EXPECT_EQ("-1", PerfReady());
    EXPECT_EQ("1", Boost());
    Mark("paused");
    ASSERT_TRUE(platform::WaitUntil(
        [&] {
            const std::vector<SimEvent> after = After(SimEvents(), "paused");
            return std::count_if(after.begin(), after.end(), [](const SimEvent& e) {
                       return e.kind == SimEvent::kFrame;
                   }) >= 30;
        },
        kWaitLimit, kPollStep));
    for (const SimEvent& e : After(SimEvents(), "paused")) {
        EXPECT_FALSE(e.kind == SimEvent::kAdjust) << "a request after the pause";
        EXPECT_FALSE(e.kind == SimEvent::kFrame && e.sampled) << "a sample after the pause";
    }

    Mark("resumed");
    ASSERT_TRUE(brain_->notifyAppResume(kPackage, kPid).isOk());
    EXPECT_EQ(std::to_string(kPid), PerfReady());
    const auto requested = [&] {
        const std::vector<SimEvent> decisions = CpuDecisions(After(SimEvents(), "resumed"));
        return std::any_of(decisions.begin(), decisions.end(),
                           [](const SimEvent& d) { return d.type == 4; });
    };
    ASSERT_TRUE(platform::WaitUntil(requested, kWaitLimit, kPollStep))
        << "the brain never selected again";
    const std::vector<SimEvent> after = After(SimEvents(), "resumed");
    const SimEvent* first = FirstAdjust(after);
    ASSERT_NE(nullptr, first);
    // The second sample after the resume selects (the first only sets the counters); a loaded
    // machine may make the simulator name a later frame, but nowhere near a new training.
    EXPECT_LE(first->frame - FirstSampledFrame(after) + 1, 30u) << "the brain trained again";
    EXPECT_EQ(5, CpuDecisions(after).front().type)
        << "the calibrator's first frames after a resume make no request";
}

TEST_F(ServiceProcessTest, AFifthAppFindsNoWorker) {
    for (uint32_t i = 1; i <= 5; ++i) {
        ASSERT_TRUE(
            brain_->notifyAppResume("com.example.app" + std::to_string(i), kPid + i).isOk());
    }
    EXPECT_TRUE(ServiceLogged("E DURazozavid: [onResume] no available worker thread!!"));
    EXPECT_EQ(std::to_string(kPid + 5), PerfReady());
}

TEST_F(ServiceProcessTest, DumpsysCommands) {
    const auto dumpsys = [&](const char* command, const char* first) {
        return static_cast<int32_t>(brain_->dumpsys(command, first, ""));
    };
    EXPECT_EQ(-1, dumpsys("no_such_command", ""));
    EXPECT_EQ(-1, dumpsys("batch_update", "set_calibrator,DdrMode,0")) << "no app yet";
    EXPECT_EQ(0, dumpsys("set_loglevel", "3"));

    ASSERT_TRUE(brain_->notifyAppResume(kPackage, kPid).isOk());
    const std::string restarted = "I DURazozavid: onDied with pid " + std::to_string(kPid);
    EXPECT_EQ(0, dumpsys("set_noselect", "TRUE"));
    EXPECT_FALSE(ServiceLogged(restarted)) << "\"TRUE\" is not true: the switch stays off";
    EXPECT_EQ(0, dumpsys("set_noselect", "true"));
    EXPECT_TRUE(ServiceLogged(restarted)) << "a switch change rebuilds the current brain";
    EXPECT_EQ(0, dumpsys("set_noselect", "false"));

    EXPECT_EQ(0, dumpsys("disable", "true"));
    EXPECT_EQ("-1", PerfReady());
    ASSERT_TRUE(brain_->notifyAppResume(kPackage, kPid + 1).isOk());
    EXPECT_TRUE(ServiceLogged("D DURazozavid: skip resume since disabled"));
    EXPECT_EQ("-1", PerfReady());
    EXPECT_EQ(-1, dumpsys("batch_update", "")) << "no current brain";

    EXPECT_EQ(0, dumpsys("disable", "false"));
    EXPECT_EQ("0", PerfReady());

    // The client tool reaches the same service.
    const std::string out = root_.dir() + "/client.out";
    auto client = Spawn(BRAIN_CLIENT_PATH, {"dumpsys", "no_such_command"}, out);
    EXPECT_EQ(0, client->wait());
    EXPECT_EQ("-1\n", Read(out));
}

TEST_F(ServiceProcessTest, ABatchWithResetKeepsItsDdrAndBoostModesAfterTheResume) {
    ASSERT_TRUE(brain_->notifyAppResume(kPackage, kPid).isOk());
    Mark("reset");
    ASSERT_EQ(0, static_cast<int32_t>(
                     brain_->dumpsys("batch_update_reset",
                                     "set_calibrator,DdrMode,0,set_calibrator,boost_mode,1,"
                                     "set_predictor,NumOfTrainData1st,50",
                                     "")));
    EXPECT_EQ("1", Boost());
    EXPECT_EQ(std::to_string(kPid), PerfReady());
    ASSERT_TRUE(
        platform::WaitUntil([&] { return CpuDecisions(After(SimEvents(), "reset")).size() >= 30; },
                            kWaitLimit, kPollStep));
    // From the first selecting frame on, DDR mode 0 locks (or releases) the DDR lock category;
    // the default mode would release the vote. (Setting the mode releases the old mode's
    // category first.)
    size_t ddr = 0;
    bool selecting = false;
    for (const SimEvent& e : After(SimEvents(), "reset")) {
        selecting |= IsCpu(e);
        if (!selecting || e.kind != SimEvent::kAdjust || e.category <= 2) continue;
        ++ddr;
        EXPECT_EQ(5, e.category) << "the DDR mode of the batch was lost";
    }
    EXPECT_GT(ddr, 0u);
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
