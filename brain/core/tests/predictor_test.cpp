#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "MovingAverager.h"
#include "QtablePredictor.h"
#include "brain_test_env.h"

namespace android {
namespace durazozavid {
namespace {

class PredictorTest : public BrainTest {};

TEST_F(PredictorTest, MovingAveragerDropsOnlyFarOutliers) {
    const struct {
        std::vector<long> values;
        uint64_t window;
        long expected;
    } cases[] = {
        {{10, 10, 10, 1000}, 20, 257},  // limit 1114 keeps all four
        {{10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 1000},
         20,
         10},                             // limit 491 drops 1000
        {{100, 100, 100, 1000}, 4, 325},  // a window of 4 never drops a value
        {{}, 4, 0},
        {{5, 7, 9, 11, 13}, 4, 10},  // the oldest value left the window
        {{-30, -10}, 4, -20},
    };
    for (const auto& c : cases) {
        sp<MovingAverager<long>> averager = new MovingAverager<long>(c.window);
        for (long v : c.values) averager->Update(v);
        EXPECT_EQ(averager->GetAverageWithoutOutliers(), c.expected) << c.values.size();
    }
    // The DDR averager is unsigned with a window of 1: the last value, whole 64 bits of it.
    sp<MovingAverager<unsigned long>> ddr = new MovingAverager<unsigned long>(1);
    ddr->Update(1804000000UL);
    ddr->Update(6442450944UL);
    EXPECT_EQ(ddr->GetAverageWithoutOutliers(), 6442450944UL);
}

// Feeds `values` to a table as its training batch.
sp<Qtable<long>> Train(const std::vector<long>& d) {
    sp<Qtable<long>> table = new Qtable<long>("inst", 7);
    table->SetDataCount(static_cast<uint32_t>(d.size()));
    table->InitBoundaries(d.data());
    table->SplitCrowdedBoundaries(d.data());
    table->LearnTransitions(d.data());
    table->SetLearned();
    return table;
}

std::vector<std::pair<long, long>> Bounds(const sp<Qtable<long>>& table) {
    std::vector<std::pair<long, long>> bounds;
    for (const auto& b : table->GetBoundaries()) bounds.emplace_back(b.min, b.max);
    return bounds;
}

const long kZeros[3] = {0, 0, 0};

// The state of three unchanged frames lands on a whole level: a forecast change of 0.
void ExpectWholeLevelAtZeros(const sp<Qtable<long>>& table) {
    long out = 123;
    bool whole = false;
    ASSERT_EQ(table->Inference(kZeros, out, &whole), 0);
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(whole);
}

TEST_F(PredictorTest, QtableConstantInputForecastsNothing) {
    for (size_t n : {299u, 999u}) {
        sp<Qtable<long>> table = Train(std::vector<long>(n, 0));
        EXPECT_EQ(table->GetBoundaries().size(), n == 299 ? 5u : 9u);
        ExpectWholeLevelAtZeros(table);
        const int top = static_cast<int>(table->GetBoundaries().size()) - 1;
        EXPECT_EQ(table->GetRecord(111 * top).meanLevel, static_cast<float>(top));
    }
}

TEST_F(PredictorTest, QtableSplitsCrowdedLevels) {
    // 0..100 in five levels of 20; the zeros crowd level 0, the hundreds sit on the top.
    auto batch = [](int zeros, int hundreds) {
        std::vector<long> d(zeros, 0);
        d.insert(d.end(), hundreds, 100);
        return d;
    };
    const struct {
        int zeros;
        std::vector<std::pair<long, long>> bounds;
    } cases[] = {
        {299, {{0, 20}, {20, 40}, {40, 60}, {60, 80}, {80, 100}}},  // 1 sub-boundary, same bounds
        {300, {{0, 10}, {10, 20}, {20, 40}, {40, 60}, {60, 80}, {80, 100}}},
        {500, {{0, 6}, {6, 12}, {12, 20}, {20, 40}, {40, 60}, {60, 80}, {80, 100}}},
    };
    for (const auto& c : cases) {
        sp<Qtable<long>> table = Train(batch(c.zeros, 100));
        EXPECT_EQ(Bounds(table), c.bounds) << c.zeros;
        // Without the debug switch the counts are not redone: sub-boundaries keep 0, the top
        // level keeps its 100.
        EXPECT_EQ(table->GetBoundaries().front().count, 0u) << c.zeros;
        EXPECT_EQ(table->GetBoundaries().back().count, 100u) << c.zeros;
    }
    Utils::debug_ = true;
    sp<Qtable<long>> recounted = Train(batch(300, 100));
    EXPECT_EQ(recounted->GetBoundaries()[0].count, 300u);
    EXPECT_EQ(recounted->GetBoundaries()[1].count, 0u);
}

TEST_F(PredictorTest, QtableLevelsAndInterpolation) {
    std::vector<long> d = {-100, 100};
    sp<Qtable<long>> table = Train(d);
    ASSERT_EQ(Bounds(table), (std::vector<std::pair<long, long>>{
                                 {-100, -60}, {-60, -20}, {-20, 20}, {20, 60}, {60, 100}}));
    const struct {
        long x;
        int level;
    } located[] = {{-100, 0}, {-61, 0}, {-60, 1}, {0, 2},    {19, 2},
                   {20, 3},   {99, 4},  {100, 4}, {5000, 4}, {-101, 0}};
    for (const auto& c : located) EXPECT_EQ(table->LocateValue(c.x), c.level) << c.x;
    const struct {
        float level;
        long value;
    } interpolated[] = {
        {0.5f, -80}, {1.25f, -50}, {2.5f, 0}, {3.75f, 50},
        {2.0f, 0},   {4.0f, 0},    {7.3f, 0}};  // whole or clamped levels interpolate to 0
    for (const auto& c : interpolated) EXPECT_EQ(table->LevelToValue(c.level), c.value) << c.level;
}

// Differences whose state (0,0,0) is followed by level 1 and level 2 equally often: mean 1.5.
std::vector<long> HalfwayBatch() {
    std::vector<long> d = {50};
    for (int block = 0; block < 80; ++block) {
        d.insert(d.end(), {0, 0, 0, block % 2 ? 20 : 10});
    }
    return d;
}

TEST_F(PredictorTest, QtableMeanLevelOfOneAndAHalfIsAWholeLevel) {
    sp<Qtable<long>> table = Train(HalfwayBatch());
    ASSERT_EQ(table->GetRecord(0).meanLevel, 1.5f);
    ASSERT_EQ(table->GetRecord(0).total, 80.0f);
    ExpectWholeLevelAtZeros(table);
    long out = 1;
    // A state seen fewer than 30 times gives no forecast; an online observation is counted.
    const long rare[3] = {50, 0, 0};
    EXPECT_EQ(table->Inference(rare, out), -1);
    const float before = table->GetRecord(table->GetPrevSeriesIndex()).total;
    const int prev = table->GetPrevSeriesIndex();
    table->OnlineUpdate(kZeros);
    EXPECT_EQ(table->GetRecord(prev).total, before + 1.0f);
    EXPECT_EQ(table->GetPrevSeriesIndex(), 0);
    // An unlearned table refuses.
    sp<Qtable<long>> fresh = new Qtable<long>("inst", 7);
    EXPECT_EQ(fresh->Inference(kZeros, out), -1);
    EXPECT_TRUE(Logged('E', "[Qtable] The Inference() is called before it learned"));
}

TEST_F(PredictorTest, PredictorFallsBackToTheAverageOnAWholeLevel) {
    const std::vector<long> d = HalfwayBatch();
    QtablePredictor<long> predictor("inst", 7);
    predictor.ApplyConfig({"set_predictor", "NumOfTrainData1st", std::to_string(d.size() + 1)});
    long value = 1000;
    predictor.Update(value);
    for (long step : d) {
        value += step;
        predictor.Update(value);
    }
    for (int i = 0; i < 4; ++i) predictor.Update(value);  // swap, then three changes of 0
    ASSERT_TRUE(predictor.HasPrediction());
    long out = 0;
    ASSERT_EQ(predictor.Predict(out), 0);
    // Not the newest value: the outlier-free average of the last 20 values.
    MovingAverager<long> reference(20);
    std::vector<long> all = {1000};
    for (long step : d) all.push_back(all.back() + step);
    for (int i = 0; i < 4; ++i) all.push_back(value);
    for (size_t i = all.size() - 20; i < all.size(); ++i) reference.Update(all[i]);
    EXPECT_EQ(out, reference.GetAverageWithoutOutliers());
    EXPECT_NE(out, value);
}

TEST_F(PredictorTest, SwapsAfterEachTrainingWindow) {
    Utils::loglevel_ = 3;
    QtablePredictor<long> predictor("inst", 7);
    long out = 0;
    EXPECT_EQ(predictor.Predict(out), -1);
    EXPECT_TRUE(Logged('E', "Error occur while InstructionPredictor::Predict()"));
    for (int i = 0; i < 300; ++i) predictor.Update(1000000 + (i % 7) * 1000);
    EXPECT_FALSE(predictor.HasPrediction());
    predictor.Update(1000000);
    EXPECT_TRUE(predictor.HasPrediction());
    EXPECT_TRUE(Logged('D', "swap table, cursor 300"));
    EXPECT_EQ(predictor.GetPeriod(), 1000u);
    for (int i = 0; i < 999; ++i) predictor.Update(1000000 + (i % 7) * 1000);
    EXPECT_FALSE(Logged('D', "swap table, cursor 1000"));
    predictor.Update(1000000);
    EXPECT_TRUE(Logged('D', "swap table, cursor 1000"));
}

TEST_F(PredictorTest, ConfigWindowsAndRefusals) {
    Utils::loglevel_ = 3;
    QtablePredictor<long> predictor("inst", 7);
    for (int i = 0; i < 301; ++i) predictor.Update(1000 + i % 5);  // first swap
    // The later-phase window only matters at the first swap: nothing changes now.
    predictor.ApplyConfig({"set_predictor", "NumOfTrainData2nd", "400"});
    EXPECT_EQ(predictor.GetPeriod(), 1000u);
    EXPECT_TRUE(Logged('D', "NumOfTrainData2nd: 400"));
    // The first-phase window sets the current period at once, whatever the phase.
    predictor.ApplyConfig({"set_predictor", "NumOfTrainData1st", " 500abc"});
    EXPECT_EQ(predictor.GetPeriod(), 500u);
    for (int i = 0; i < 499; ++i) predictor.Update(1000 + i % 5);
    capture_.Clear();
    predictor.Update(1000);
    EXPECT_TRUE(Logged('D', "swap table, cursor 500"));
    EXPECT_EQ(predictor.GetPeriod(), 500u);  // every later window is 500 long

    // Windows outside 4..1000 are refused with an error and the old value kept.
    for (const char* bad : {"0", "3", "1001", "-1", "abc", "4294967300"}) {
        capture_.Clear();
        predictor.ApplyConfig({"set_predictor", "NumOfTrainData1st", bad});
        EXPECT_EQ(predictor.GetPeriod(), 500u) << bad;
        ASSERT_FALSE(capture_.Lines().empty());
        EXPECT_EQ(capture_.Lines().back().rfind("E DURazozavid: Predictor config refused: ", 0), 0u)
            << bad;
    }
    for (const char* edge : {"1000", "4"}) {
        predictor.ApplyConfig({"set_predictor", "NumOfTrainData1st", edge});
        EXPECT_EQ(predictor.GetPeriod(), static_cast<uint32_t>(std::atoi(edge)));
    }
    // Windows of 4 keep working: the table trains on three differences.
    for (int i = 0; i < 40; ++i) predictor.Update(1000 + (i % 3) * 10);
    long out = 0;
    EXPECT_EQ(predictor.Predict(out), 0);

    // The averager window applies to predictors created afterwards; other keys do nothing.
    const uint32_t saved = MovingAvgWindowSize;
    predictor.ApplyConfig({"set_predictor", "MovingAvgWindowSize", "8"});
    EXPECT_EQ(MovingAvgWindowSize.load(), 8u);
    predictor.ApplyConfig({"set_predictor", "Unknown", "8"});
    MovingAvgWindowSize = saved;
}

TEST_F(PredictorTest, BeatsTheMovingAverageOnAPeriodicTrace) {
    // A render loop alternating between scenes of different cost, with a little noise. Its
    // changes spread over the middle levels; only the largest jumps reach the top level.
    const long pattern[] = {4000000, 4300000, 5200000, 4100000, 3600000, 4600000, 5000000, 3900000};
    std::mt19937 rng(12345);
    std::uniform_int_distribution<long> noise(-20000, 20000);
    QtablePredictor<long> predictor("inst", 7);
    MovingAverager<long> average(20);
    double predictorError = 0, averageError = 0;
    int compared = 0;
    long forecast = 0, averaged = 0;
    for (int frame = 0; frame < 2600; ++frame) {
        const long value = pattern[frame % 8] + noise(rng);
        if (predictor.HasPrediction()) {
            predictorError += std::fabs(static_cast<double>(forecast - value));
            averageError += std::fabs(static_cast<double>(averaged - value));
            ++compared;
        }
        predictor.Update(value);
        average.Update(value);
        if (predictor.HasPrediction()) {
            ASSERT_EQ(predictor.Predict(forecast), 0);
            averaged = average.GetAverageWithoutOutliers();
        }
    }
    ASSERT_GT(compared, 2000);
    EXPECT_LT(predictorError, averageError * 0.5)
        << "predictor " << predictorError / compared << " average " << averageError / compared;
}

}  // namespace
}  // namespace durazozavid
}  // namespace android
