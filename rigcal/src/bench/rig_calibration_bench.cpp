// The whole per-camera and rig calibration against OpenCV's pipeline on the same renders of a
// three-camera rig: ours is the client's sequence through the exported functions (detection and
// single-camera calibration of each camera, then both pairs); OpenCV's is findChessboardCorners
// with cornerSubPix on each board (the others painted over), calibrateCamera per camera and
// stereoCalibrate per pair. Each side runs on one thread (every thread of the process on the
// first core it was given, OpenMP told 1 thread) and on all the cores it was given (OpenMP as
// the environment set it). Prints the wall and process CPU times, the ratio of all cores to one
// thread, ours against OpenCV, and both accuracies against the truth.
//
// One calibration takes a few hundred milliseconds, so a handful of timings scatter by tens of
// percent on a shared machine. The sides therefore run in interleaved rounds (each round starting
// from another side, so that none always follows the same one), after one untimed warm-up call
// of each, and the ratios are taken between the medians of their wall times: a slow round,
// whoever it hits, moves no median much.
//
//   taskset -c 4-7 rigcal_rig_bench [--rounds=N] [--only=ours|opencv]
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

#include "bench_cores.h"
#include "rig_client.h"
#include "rigcal/lmtc.h"
#include "stereo_opencv_rig.h"
#include "stereo_rendered_rig.h"

namespace {

using rigcal_bench::median;
using rigcal_render::RenderedRig;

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
            std::max(rotationDegrees, rigcal_render::rotationDifferenceDegrees(om, rig.om[pair]));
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
                  {rig.grey[2], MCV_PIXEL_FORMAT_NV21}},
          config_(rigcal_render::rigConfiguration(images_[0].get(), images_[1].get(),
                                                  images_[2].get(), kCols, kRows)) {}

    Accuracy run() {
        const rigcal_render::RigCalibration c = rigcal_render::calibrateRig(config_);
        Accuracy a;
        if (c.firstFailure() != 0) return a.fail(), a;
        for (int slot = 0; slot < 3; ++slot) a.recordFocal(rig_, c.intrinsic[slot][0], slot);
        for (int p = 0; p < 2; ++p)
            a.recordPair(rig_, cv::Vec3d(c.pair[p][20], c.pair[p][21], c.pair[p][22]),
                         c.pair[p][26], p);
        return a;
    }

  private:
    const RenderedRig& rig_;
    rigcal_render::ClientImage images_[3];
    _allConfigureParameters config_;
};

// OpenCV's pipeline on the same renders.
Accuracy runOpenCv(const RenderedRig& rig) {
    rigcal_render::OpenCvRig opencv;
    Accuracy a;
    if (!rigcal_render::openCvPipeline(rig, kCols, kRows, opencv)) return a.fail(), a;
    for (int slot = 0; slot < 3; ++slot) a.recordFocal(rig, opencv.K[slot].at<double>(0, 0), slot);
    for (int p = 0; p < 2; ++p) a.recordPair(rig, opencv.om[p], opencv.T[p][0], p);
    return a;
}

// Wall and process CPU times of one side on some of the given cores, in ms.
struct Timings {
    std::string name;
    bool ours;
    int cores;
    int ompThreads;  // 0: as the environment set it
    std::vector<double> wall, cpu;
    Accuracy accuracy;

    template <typename Call>
    void time(Call call) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = rigcal_bench::processCpuMs();
        accuracy = call();
        cpu.push_back(rigcal_bench::processCpuMs() - cpuStart);
        wall.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    void print() const {
        std::printf(
            "%-18s wall median %7.1f ms (min %7.1f, max %7.1f), process CPU median %7.1f ms, "
            "%zu rounds\n",
            name.c_str(), median(wall), *std::min_element(wall.begin(), wall.end()),
            *std::max_element(wall.begin(), wall.end()), median(cpu), wall.size());
    }
};

// The ratio of two sides' median wall times, with the spread of the single rounds' ratios (how
// far one round can be trusted).
void printRatio(const char* what, const Timings& a, const Timings& b) {
    std::vector<double> perRound;
    for (size_t i = 0; i < a.wall.size() && i < b.wall.size(); ++i)
        perRound.push_back(a.wall[i] / b.wall[i]);
    std::printf(
        "%s: wall %.2f (single rounds %.2f to %.2f), process CPU %.2f (medians of %zu "
        "interleaved rounds)\n",
        what, median(a.wall) / median(b.wall), *std::min_element(perRound.begin(), perRound.end()),
        *std::max_element(perRound.begin(), perRound.end()), median(a.cpu) / median(b.cpu),
        perRound.size());
}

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

    const rigcal_bench::GivenCores given;
    const int n = given.count();
    std::printf("Rig calibration on cores %s (%d given), load average %s\n", given.list().c_str(),
                n, rigcal_bench::loadAverage().c_str());
    const RenderedRig rig = rigcal_render::renderRig(rigcal_render::smallRig());
    Ours ours(rig);
    const std::string all = std::to_string(n) + (n == 1 ? " core" : " cores");
    std::vector<Timings> sides;
    for (const bool mine : {true, false}) {
        if (mine ? !runOurs : !runTheirs) continue;
        const std::string side = mine ? "ours" : "OpenCV";
        sides.push_back({side + ", 1 thread", mine, 1, 1, {}, {}, {}});
        if (n > 1) sides.push_back({side + ", " + all, mine, n, 0, {}, {}, {}});
    }
    const auto run = [&](const Timings& t) { return t.ours ? ours.run() : runOpenCv(rig); };
    // Warm-up: first-call costs (page faults of fresh buffers, thread pools, dispatch tables).
    for (const Timings& t : sides) {
        given.use(t.cores, t.ompThreads);
        run(t);
    }
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < sides.size(); ++i) {
            Timings& t = sides[(round + i) % sides.size()];
            given.use(t.cores, t.ompThreads);
            t.time([&] { return run(t); });
        }
    given.use(n, 0);

    for (const Timings& t : sides) t.print();
    const auto find = [&](bool mine, int cores) -> const Timings* {
        for (const Timings& t : sides)
            if (t.ours == mine && t.cores == cores) return &t;
        return nullptr;
    };
    const Timings *oursOne = find(true, 1), *oursAll = find(true, n);
    const Timings *theirsOne = find(false, 1), *theirsAll = find(false, n);
    if (n > 1 && oursOne != nullptr) {
        printRatio(("ours, " + all + " / 1 thread").c_str(), *oursAll, *oursOne);
    }
    if (oursOne == nullptr || theirsOne == nullptr) return 0;
    printRatio("rig calibration ours/OpenCV, 1 thread", *oursOne, *theirsOne);
    if (n > 1) printRatio(("rig calibration ours/OpenCV, " + all).c_str(), *oursAll, *theirsAll);
    const Accuracy& a = oursOne->accuracy;
    const Accuracy& b = theirsOne->accuracy;
    std::printf("  worst focal error     ours %.3f %%   OpenCV %.3f %%\n", a.focalPercent,
                b.focalPercent);
    std::printf("  worst rotation error  ours %.4f deg OpenCV %.4f deg\n", a.rotationDegrees,
                b.rotationDegrees);
    std::printf("  worst baseline error  ours %.3f %%   OpenCV %.3f %%\n", a.baselinePercent,
                b.baselinePercent);
    return 0;
}
