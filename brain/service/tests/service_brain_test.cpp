// The per-app Brain over the handset tables: what trains the predictor, when frequencies are
// chosen, and what the observe-only and no-select switches leave out.
#include <control_daemon_backend.h>

#include <algorithm>
#include <vector>

#include "Brain.h"
#include "brain_test_env.h"
#include "service_test_env.h"

namespace android {
namespace durazozavid {
namespace {

constexpr int kPid = 4100;
constexpr const char* kPackage = "com.example.racer";

// Adds the handset files to the BrainTest root before each test.
class BrainServiceTest : public BrainTest {
  protected:
    void SetUp() override {
        BrainTest::SetUp();
        InstallHandset(root_);
    }

    // A brain whose predictor trains its first table on 8 frames.
    sp<Brain> MakeBrain() {
        // NumOfTrainData1st is set to 8, so a brain trains its first table after 8 measured
        // frames.
        const ConfigParams configs = {{"set_predictor", "NumOfTrainData1st", "8"}};
        return new Brain(kPid, &configs, kPackage);
    }

    void Frame(const sp<Brain>& brain, const SampleBuilder::Frame& f) {
        // Each frame takes the next cumulative sample, then runs Update and Predict as a worker
        // does for one frame.
        const PERF_SAMPLE sample = samples_.Next(f);
        brain->Update(&sample);
        brain->Predict();
    }
    void Frames(const sp<Brain>& brain, int count, const SampleBuilder::Frame& f = {}) {
        for (int i = 0; i < count; ++i) Frame(brain, f);
    }

    size_t AdjustCount() const { return recording_.Adjusts().size(); }

    // One builder serves every brain of a test, so time stamps and counters keep rising across
    // brains.
    SampleBuilder samples_{kPid};
    control_daemon::ScopedRecording recording_;
};

TEST_F(BrainServiceTest, LongFramesTrainNothing) {
    struct Case {
        uint32_t ofps;
        double length_ms;
        bool trains;
    };
    // Twelve frames are enough for the 8 training frames, so each case must either train or log
    // that it ignored a long frame, and an untrained brain makes no requests.
    const Case cases[] = {
        {60, 18.0, false},  // 1/57 s is about 17.5 ms
        {60, 17.0, true},
        {3, 5000.0, true},  // 1/(3-3) is infinite: no frame is long
        {2, 1.0, false},    // below 3 every frame is long
    };
    // Raised to 3 so the ignore line reaches the capture.
    Utils::loglevel_ = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ofps " << c.ofps << ", " << c.length_ms << " ms");
        const sp<Brain> brain = MakeBrain();
        capture_.Clear();
        // Cleared per case so only this brain's lines and requests are counted.
        recording_.Clear();
        // The fields are frame length in ms, instructions, L2 misses, L3 misses and ofps.
        Frames(brain, 12, {c.length_ms, 6000000, 100000, 10000, c.ofps});
        EXPECT_EQ(c.trains, brain->GetPredictor()->HasPrediction());
        const std::vector<std::string> lines = capture_.Lines();
        const bool ignored = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("[Brain] ignore InstructionPrediction at frameLength = ") !=
                   std::string::npos;
        });
        EXPECT_EQ(!c.trains, ignored);
        if (!c.trains) {
            EXPECT_EQ(0u, AdjustCount());
        }
    }
}

TEST_F(BrainServiceTest, ChoosesFrequenciesOnlyOnceTrained) {
    const sp<Brain> brain = MakeBrain();
    Frames(brain, 9);  // a first sample without measurement, then the 8 training frames
    // Nine samples give eight measured frames, all spent on training, so nothing is requested yet.
    EXPECT_EQ(0u, AdjustCount());
    Frames(brain, 5);
    const std::vector<control_daemon::Request> adjusts = recording_.Adjusts();
    ASSERT_FALSE(adjusts.empty());
    // Every selecting frame requests or releases a CPU cluster with the lock period as time-out.
    const bool cpuRequest = std::any_of(adjusts.begin(), adjusts.end(), [](const auto& r) {
        return r.category <= 2 && r.type == 4 && r.timeout == Selector::kDefaultLockPeriod;
    });
    EXPECT_TRUE(cpuRequest);
}

TEST_F(BrainServiceTest, FirstSampleAfterAPauseMeasuresNothingAndTheNextAreReleases) {
    const sp<Brain> brain = MakeBrain();
    Frames(brain, 20);
    ASSERT_GT(AdjustCount(), 0u);
    // Pausing leaves fps_boost_enable as installed.
    brain->Pause();
    EXPECT_EQ("1", root_.ReadFile(kestrel::kFpsBoostEnablePath));
    recording_.Clear();

    Frame(brain, {});
    EXPECT_EQ(0u, AdjustCount()) << "the first sample after a pause gives no measurement";
    Frames(brain, 3);
    const std::vector<control_daemon::Request> adjusts = recording_.Adjusts();
    ASSERT_FALSE(adjusts.empty());
    for (const control_daemon::Request& r : adjusts) {
        EXPECT_EQ(5, r.type) << r.ToWire();  // the adjusting stage has no budget yet
    }
}

TEST_F(BrainServiceTest, ObserveOnlyMeasuresButNeitherTrainsNorSelects) {
    // With observe-only set, thirty frames still leave no prediction and no request.
    Utils::observeonly_ = true;
    const sp<Brain> brain = MakeBrain();
    Frames(brain, 30);
    EXPECT_FALSE(brain->GetPredictor()->HasPrediction());
    EXPECT_EQ(0u, AdjustCount());
}

TEST_F(BrainServiceTest, NoSelectPredictsWithoutRequests) {
    // With no-select set, the predictor trains but no request is sent.
    Utils::noselect_ = true;
    const sp<Brain> brain = MakeBrain();
    Frames(brain, 30);
    EXPECT_TRUE(brain->GetPredictor()->HasPrediction());
    EXPECT_EQ(0u, AdjustCount());
}

TEST_F(BrainServiceTest, CacheMissEstimateIsTheWindowMeanWithoutOutliers) {
    Utils::loglevel_ = 3;
    const sp<Brain> brain = MakeBrain();
    // Every frame adds 100 L2 misses, so each per-frame difference in the window is 100.
    Frames(brain, 10, {16.0, 6000000, 100, 10, 60});
    Frames(brain, 3, {16.0, 6000000, 100, 10, 60});
    // Cleared so only the log of the frame with 1000 L2 misses is searched.
    capture_.Clear();
    Frame(brain, {16.0, 6000000, 1000, 10, 60});
    // Window 100, 100, 100, 1000: mean 325, limit 1104, so every value counts.
    const std::vector<std::string> lines = capture_.Lines();
    const bool found = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("[Selector][Update] inputs: {") != std::string::npos &&
               line.find(", l3:10, l2:325, ") != std::string::npos;
    });
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
