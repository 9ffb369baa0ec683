// The per-frame cost of the brain's choice: QtablePredictor::Predict with the cache-miss and DDR
// averagers, then Selector::Update over the demonstration tables (126 operating points), as
// Brain::Predict runs them on a worker thread for every frame. The goal is well under the frame
// period: below 50 us per frame. Reported beside the frame period, not checked.
#include <benchmark/benchmark.h>
#include <platform/temp_root.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "MovingAverager.h"
#include "QtablePredictor.h"
#include "Selector.h"

namespace {

using namespace android;
using namespace android::durazozavid;

constexpr double kFramePeriod_us = 1e6 / 60.0;
constexpr double kGoal_us = 50.0;

bool CopyTables(const platform::TempRoot& root) {
    for (const char* file :
         {"power_data.csv", "package_name_mapping.txt", "weight_table/weight_file_1.csv"}) {
        std::ifstream in(std::string(BRAIN_DATA_DIR) + "/vendor/etc/ais/" + file);
        if (!in.is_open()) return false;
        std::stringstream text;
        text << in.rdbuf();
        if (!root.WriteFile(std::string("/vendor/etc/ais/") + file, text.str())) return false;
    }
    return root.WriteFile(kFpsBoostEnablePath, "0");
}

void BM_PredictAndSelectPerFrame(benchmark::State& state) {
    platform::TempRoot root;
    if (!CopyTables(root)) {
        state.SkipWithError("demonstration tables not found");
        return;
    }
    sp<QtablePredictor<long>> predictor = new QtablePredictor<long>("inst", 4242);
    sp<MovingAverager<long>> l2 = new MovingAverager<long>(4);
    sp<MovingAverager<long>> l3 = new MovingAverager<long>(4);
    sp<MovingAverager<unsigned long>> ddr = new MovingAverager<unsigned long>(1);
    sp<Selector> selector = new Selector("com.velmora.launcher");
    selector->SetDdrMode("0");

    // A trained predictor: a periodic render loop with noise, past its first swap.
    std::mt19937 rng(7);
    std::uniform_int_distribution<long> noise(-50000, 50000);
    const long pattern[] = {4000000, 4300000, 5200000, 4100000, 3600000, 4600000};
    long frame = 0;
    auto feed = [&] {
        const long inst = pattern[frame++ % 6] + noise(rng);
        predictor->Update(inst);
        l2->Update(inst / 200);
        l3->Update(inst / 1500);
        ddr->Update(1353);
    };
    while (!predictor->HasPrediction()) feed();

    for (auto _ : state) {
        PREDICTION_DATA predicted{};
        long out = 0;
        if (predictor->Predict(out) == 0) predicted.inst = out;
        predicted.cachemiss_L2 = l2->GetAverageWithoutOutliers();
        predicted.cachemiss_L3 = l3->GetAverageWithoutOutliers();
        predicted.ddr_freq = ddr->GetAverageWithoutOutliers();
        selector->Update(16.0f, predicted);
        benchmark::DoNotOptimize(predicted);
        state.PauseTiming();
        feed();  // the measuring half of the frame is not part of this figure
        state.ResumeTiming();
    }
    state.counters["frame_period_us"] = kFramePeriod_us;
    state.counters["goal_us"] = kGoal_us;
}
BENCHMARK(BM_PredictAndSelectPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
