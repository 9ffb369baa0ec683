// The whole per-camera and rig calibration against OpenCV's pipeline on the same renders of a
// three-camera rig: ours is the client's sequence through the exported functions (detection and
// single-camera calibration of each camera, then both pairs); OpenCV's is findChessboardCorners
// with cornerSubPix on each board (the others painted over), calibrateCamera per camera and
// stereoCalibrate per pair. Prints the time ratio and both accuracies against the truth.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "rigcal/lmtc.h"
#include "stereo_opencv_rig.h"
#include "stereo_rendered_rig.h"

namespace {

using rigcal_test::RenderedRig;

constexpr int kCols = 9, kRows = 7;

const RenderedRig& rig() {
    static const RenderedRig rendered = rigcal_test::renderRig(rigcal_test::smallRig());
    return rendered;
}

// Worst errors over the three cameras and two pairs.
struct Accuracy {
    double focalPercent = 0;
    double rotationDegrees = 0;
    double baselinePercent = 0;
};

void recordFocal(Accuracy& a, double fx, int slot) {
    a.focalPercent = std::max(a.focalPercent, 100 * std::fabs(fx / rig().cameras[slot].fx - 1));
}

void recordPair(Accuracy& a, const cv::Vec3d& om, double baseline, int pair) {
    a.rotationDegrees =
        std::max(a.rotationDegrees, rigcal_test::rotationDifferenceDegrees(om, rig().om[pair]));
    a.baselinePercent =
        std::max(a.baselinePercent, 100 * std::fabs(baseline / rig().T[pair][0] - 1));
}

void report(benchmark::State& state, const Accuracy& a, bool ok) {
    state.counters["focal_err_pct"] = ok ? a.focalPercent : NAN;
    state.counters["rot_err_deg"] = ok ? a.rotationDegrees : NAN;
    state.counters["baseline_err_pct"] = ok ? a.baselinePercent : NAN;
}

void Ours(benchmark::State& state) {
    rigcal_test::ClientImage images[3] = {{rig().grey[0], MCV_PIXEL_FORMAT_NV21},
                                          {rig().grey[1], MCV_PIXEL_FORMAT_NV21},
                                          {rig().grey[2], MCV_PIXEL_FORMAT_NV21}};
    _allConfigureParameters config{};
    for (int i = 0; i < 3; ++i) config.image[i] = images[i].get();
    config.passNum = 1;
    config.cornerCols = kCols;
    config.cornerRows = kRows;
    config.boardNum = 4;
    config.squareSize = 1.0;
    int result = 0;
    double single[3] = {0, 0, 0};
    double params[2][RIGCAL_STEREO_PARAMS];
    for (auto _ : state) {
        _tagParameters* record = nullptr;
        LMTC_TriLocateMemory(config, &record);
        result = LMTC_Side_SmallFOV_CameraCalibration(config, record);
        if (result == 0) result = LMTC_Mid_CameraCalibration(config, record);
        if (result == 0) result = LMTC_Side_LargeFOV_CameraCalibration(config, record);
        single[0] = record->intrinsic0[0];
        single[1] = record->intrinsic1[0];
        single[2] = record->intrinsic2[0];
        if (result == 0) result = LMTC_TriCalibration(record);
        if (result == 0) LMTC_getParams(record, params[0], params[1]);
        LMTC_TriReleaseMemory(record);
    }
    Accuracy a;
    for (int slot = 0; slot < 3 && result == 0; ++slot) recordFocal(a, single[slot], slot);
    for (int p = 0; p < 2 && result == 0; ++p)
        recordPair(a, cv::Vec3d(params[p][20], params[p][21], params[p][22]), params[p][26], p);
    report(state, a, result == 0);
}

void OpenCv(benchmark::State& state) {
    bool found = true;
    rigcal_test::OpenCvRig opencv;
    for (auto _ : state) {
        rigcal_test::BoardCorners corners[3];
        found = true;
        for (int slot = 0; slot < 3 && found; ++slot)
            found = rigcal_test::openCvDetection(rig(), slot, kCols, kRows, corners[slot]);
        if (found) opencv = rigcal_test::openCvCalibration(rig(), corners, kCols, kRows);
    }
    Accuracy a;
    for (int slot = 0; slot < 3 && found; ++slot)
        recordFocal(a, opencv.K[slot].at<double>(0, 0), slot);
    for (int p = 0; p < 2 && found; ++p) recordPair(a, opencv.om[p], opencv.T[p][0], p);
    report(state, a, found);
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(OpenCv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Console output plus, at the end, ours beside OpenCV.
class SideBySideReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            Entry& e = entries_[run.run_name.function_name];
            e.time = run.GetAdjustedRealTime();
            for (const char* name : {"focal_err_pct", "rot_err_deg", "baseline_err_pct"}) {
                auto c = run.counters.find(name);
                if (c != run.counters.end()) e.counters[name] = c->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (!entries_.count("Ours") || !entries_.count("OpenCv")) return;
        Entry& ours = entries_["Ours"];
        Entry& theirs = entries_["OpenCv"];
        std::printf("rig calibration: time ours/OpenCV %.2f\n", ours.time / theirs.time);
        std::printf("  worst focal error     ours %.3f %%   OpenCV %.3f %%\n",
                    ours.counters["focal_err_pct"], theirs.counters["focal_err_pct"]);
        std::printf("  worst rotation error  ours %.4f deg OpenCV %.4f deg\n",
                    ours.counters["rot_err_deg"], theirs.counters["rot_err_deg"]);
        std::printf("  worst baseline error  ours %.3f %%   OpenCV %.3f %%\n",
                    ours.counters["baseline_err_pct"], theirs.counters["baseline_err_pct"]);
    }

  private:
    struct Entry {
        double time = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Entry> entries_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SideBySideReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
