// The whole per-camera and rig calibration against OpenCV's pipeline on the same renders of a
// three-camera rig: ours is the client's sequence through the exported functions (detection and
// single-camera calibration of each camera, then both pairs); OpenCV's is findChessboardCorners
// with cornerSubPix on each board (the others painted over), calibrateCamera per camera and
// stereoCalibrate per pair. Prints the time ratio and both accuracies against the truth.
//
// One calibration takes a few hundred milliseconds, so a handful of timings scatter by tens of
// percent on a shared machine. The two sides therefore run in interleaved rounds (the order
// alternating, so that neither side always follows the other), after one untimed warm-up call
// of each, and the ratio is taken between the medians of their wall times: a slow round, whoever
// it hits, moves neither median much. The process's CPU time (every thread) is printed beside
// the wall time. Run it pinned to one core (taskset) for the one-core figure.
//
//   rigcal_rig_bench [--rounds=N] [--only=ours|opencv]
//
// --only runs one side alone (for a profiler) and prints its times without a ratio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "rigcal/lmtc.h"
#include "stereo_opencv_rig.h"
#include "stereo_rendered_rig.h"

namespace {

using rigcal_test::RenderedRig;

constexpr int kCols = 9, kRows = 7;
constexpr int kDefaultRounds = 11;

// Worst errors over the three cameras and two pairs; NaN when the calibration failed.
struct Accuracy {
    double focalPercent = 0;
    double rotationDegrees = 0;
    double baselinePercent = 0;

    void recordFocal(const RenderedRig& rig, double fx, int slot) {
        focalPercent = std::max(focalPercent, 100 * std::fabs(fx / rig.cameras[slot].fx - 1));
    }
    void recordPair(const RenderedRig& rig, const cv::Vec3d& om, double baseline, int pair) {
        rotationDegrees =
            std::max(rotationDegrees, rigcal_test::rotationDifferenceDegrees(om, rig.om[pair]));
        baselinePercent = std::max(baselinePercent, 100 * std::fabs(baseline / rig.T[pair][0] - 1));
    }
    void fail() { focalPercent = rotationDegrees = baselinePercent = NAN; }
};

// Our calibration of the rig through the exported functions, as a client calls them.
class Ours {
  public:
    explicit Ours(const RenderedRig& rig)
        : rig_(rig),
          images_{{rig.grey[0], MCV_PIXEL_FORMAT_NV21},
                  {rig.grey[1], MCV_PIXEL_FORMAT_NV21},
                  {rig.grey[2], MCV_PIXEL_FORMAT_NV21}} {
        for (int i = 0; i < 3; ++i) config_.image[i] = images_[i].get();
        config_.passNum = 1;
        config_.cornerCols = kCols;
        config_.cornerRows = kRows;
        config_.boardNum = 4;
        config_.squareSize = 1.0;
    }

    Accuracy run() {
        _tagParameters* record = nullptr;
        LMTC_TriLocateMemory(config_, &record);
        int result = LMTC_Side_SmallFOV_CameraCalibration(config_, record);
        if (result == 0) result = LMTC_Mid_CameraCalibration(config_, record);
        if (result == 0) result = LMTC_Side_LargeFOV_CameraCalibration(config_, record);
        const double single[3] = {record->intrinsic0[0], record->intrinsic1[0],
                                  record->intrinsic2[0]};
        double params[2][RIGCAL_STEREO_PARAMS];
        if (result == 0) result = LMTC_TriCalibration(record);
        if (result == 0) LMTC_getParams(record, params[0], params[1]);
        LMTC_TriReleaseMemory(record);
        Accuracy a;
        if (result != 0) return a.fail(), a;
        for (int slot = 0; slot < 3; ++slot) a.recordFocal(rig_, single[slot], slot);
        for (int p = 0; p < 2; ++p)
            a.recordPair(rig_, cv::Vec3d(params[p][20], params[p][21], params[p][22]),
                         params[p][26], p);
        return a;
    }

  private:
    const RenderedRig& rig_;
    rigcal_test::ClientImage images_[3];
    _allConfigureParameters config_{};
};

// OpenCV's pipeline on the same renders.
Accuracy runOpenCv(const RenderedRig& rig) {
    rigcal_test::BoardCorners corners[3];
    Accuracy a;
    for (int slot = 0; slot < 3; ++slot)
        if (!rigcal_test::openCvDetection(rig, slot, kCols, kRows, corners[slot]))
            return a.fail(), a;
    const rigcal_test::OpenCvRig opencv =
        rigcal_test::openCvCalibration(rig, corners, kCols, kRows);
    for (int slot = 0; slot < 3; ++slot) a.recordFocal(rig, opencv.K[slot].at<double>(0, 0), slot);
    for (int p = 0; p < 2; ++p) a.recordPair(rig, opencv.om[p], opencv.T[p][0], p);
    return a;
}

// CPU time of every thread of the process so far, in ms: what other processes sharing the core
// do not inflate.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Wall and process CPU times of one side, in ms.
struct Timings {
    std::vector<double> wall, cpu;
    Accuracy accuracy;

    template <typename Call>
    void time(Call call) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = processCpuMs();
        accuracy = call();
        cpu.push_back(processCpuMs() - cpuStart);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    static double median(std::vector<double> sorted) {
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    void print(const char* name) const {
        std::printf(
            "%-7s wall median %7.1f ms (min %7.1f, max %7.1f), process CPU median %7.1f ms, "
            "%zu rounds\n",
            name, median(wall), *std::min_element(wall.begin(), wall.end()),
            *std::max_element(wall.begin(), wall.end()), median(cpu), wall.size());
    }
};

bool optionValue(const char* arg, const char* name, const char** value) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=') return false;
    *value = arg + n + 1;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = kDefaultRounds;
    bool runOurs = true, runTheirs = true;
    for (int i = 1; i < argc; ++i) {
        const char* value = nullptr;
        if (optionValue(argv[i], "--rounds", &value) && std::atoi(value) > 0) {
            rounds = std::atoi(value);
        } else if (optionValue(argv[i], "--only", &value) &&
                   (!std::strcmp(value, "ours") || !std::strcmp(value, "opencv"))) {
            runOurs = !std::strcmp(value, "ours");
            runTheirs = !runOurs;
        } else {
            std::fprintf(stderr, "usage: %s [--rounds=N] [--only=ours|opencv]\n", argv[0]);
            return 2;
        }
    }

    const RenderedRig rig = rigcal_test::renderRig(rigcal_test::smallRig());
    Ours ours(rig);
    Timings oursTimes, theirTimes;
    // Warm-up: first-call costs (page faults of fresh buffers, thread pools, dispatch tables).
    if (runOurs) ours.run();
    if (runTheirs) runOpenCv(rig);
    for (int round = 0; round < rounds; ++round) {
        const bool oursFirst = round % 2 == 0;
        if (runOurs && oursFirst) oursTimes.time([&] { return ours.run(); });
        if (runTheirs) theirTimes.time([&] { return runOpenCv(rig); });
        if (runOurs && !oursFirst) oursTimes.time([&] { return ours.run(); });
    }

    if (runOurs) oursTimes.print("ours");
    if (runTheirs) theirTimes.print("OpenCV");
    if (!runOurs || !runTheirs) return 0;
    const Accuracy& a = oursTimes.accuracy;
    const Accuracy& b = theirTimes.accuracy;
    std::printf(
        "rig calibration: time ours/OpenCV %.2f (wall; process CPU %.2f; medians of %d "
        "interleaved rounds)\n",
        Timings::median(oursTimes.wall) / Timings::median(theirTimes.wall),
        Timings::median(oursTimes.cpu) / Timings::median(theirTimes.cpu), rounds);
    // Each round's own wall-time ratio, as a measure of how far one round can be trusted.
    std::vector<double> perRound;
    for (size_t i = 0; i < oursTimes.wall.size(); ++i)
        perRound.push_back(oursTimes.wall[i] / theirTimes.wall[i]);
    std::printf("  ratio of single rounds: min %.2f, median %.2f, max %.2f\n",
                *std::min_element(perRound.begin(), perRound.end()), Timings::median(perRound),
                *std::max_element(perRound.begin(), perRound.end()));
    std::printf("  worst focal error     ours %.3f %%   OpenCV %.3f %%\n", a.focalPercent,
                b.focalPercent);
    std::printf("  worst rotation error  ours %.4f deg OpenCV %.4f deg\n", a.rotationDegrees,
                b.rotationDegrees);
    std::printf("  worst baseline error  ours %.3f %%   OpenCV %.3f %%\n", a.baselinePercent,
                b.baselinePercent);
    return 0;
}
