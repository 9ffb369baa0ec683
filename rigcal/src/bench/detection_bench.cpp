// Time of the target detection on one thread and on the cores the process was given, and
// against OpenCV's findChessboardCorners with cornerSubPix (each board masked in turn), on the
// same renders with known corners:
//
//   taskset -c 4-7 rigcal_detection_bench [--rounds=N] [--repeats=N]
//
// Per image size it times three ways of running ours: one thread (every thread of the process on
// the first given core, OpenMP told 1 thread as OMP_NUM_THREADS=1 would), one core (the same
// core, OpenMP left as the environment set it) and all given cores (OpenMP as the environment
// set it); OpenCV on one thread and on all given cores. It prints the wall and the process CPU
// time of each (medians over interleaved rounds, with the slowest and fastest round), the ratios
// against our one-thread time and against OpenCV, both root mean square corner errors against the
// truth, and the peak memory one detection of ours adds (the process's high-water mark reset, 5
// into /proc/self/clear_refs, after freed heap memory went back to the system).
//
// Each round runs every way in turn, starting from a different one each round, and each way
// starts with one untimed detection (so no timed detection carries the first call's costs, such
// as the page faults of fresh buffers, or follows another way's threads), then times --repeats
// detections. On a shared machine other processes' load moves every figure; the round ratios
// show by how much.
#include <malloc.h>

#include <opencv2/core/core_c.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_cores.h"
#include "detection/detection_driver.h"
#include "record.h"
#include "target_render.h"

namespace {

using rigcal_bench::GivenCores;
using rigcal_bench::median;

constexpr int kCols = 9, kRows = 7;

struct Scene {
    cv::Mat image;
    rigcal_render::Truth truth;
    std::vector<cv::Mat> maskedBoards;  // the image with every other board painted over
};

const Scene& sceneFor(int width, int height) {
    static std::map<int, Scene> scenes;
    auto found = scenes.find(width);
    if (found != scenes.end()) return found->second;
    const double f = 0.9 * width;
    const rigcal_render::Camera camera{
        f, f, width / 2.0 - 0.5, height / 2.0 - 0.5, -0.12, 0.05, 0.0, width, height};
    rigcal_render::TargetLayout layout;
    layout.cols = kCols;
    layout.rows = kRows;
    const rigcal_render::Scene target = rigcal_render::fourBoardTarget(camera, layout);
    Scene scene;
    rigcal_render::Options options;
    scene.image = rigcal_render::render(camera, target, options);
    scene.truth = rigcal_render::groundTruth(camera, target);
    for (const rigcal_render::Board& board : target.boards) {
        // Keep the board's paper, paint the rest with the background.
        std::vector<cv::Point> outline;
        const double s = board.square, m = (1 + board.paper) * s;
        const cv::Point2d corners[4] = {
            {-m, -m},
            {board.cols * s + board.paper * s, -m},
            {board.cols * s + board.paper * s, board.rows * s + board.paper * s},
            {-m, board.rows * s + board.paper * s}};
        for (const cv::Point2d& c : corners)
            outline.push_back(rigcal_render::project(camera, board, c));
        cv::Mat mask(height, width, CV_8UC1, cv::Scalar(0));
        cv::fillConvexPoly(mask, outline, cv::Scalar(255));
        cv::Mat masked(height, width, CV_8UC1, cv::Scalar(options.background));
        scene.image.copyTo(masked, mask);
        scene.maskedBoards.push_back(masked);
    }
    return scenes.emplace(width, std::move(scene)).first->second;
}

// A "Vm..." line of /proc/self/status in kB.
long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// Memory one call adds at its peak, in MB: resident size at the start against the high-water
// mark at the end. -1 when the mark cannot be reset.
template <typename Call>
double peakMegabytesAdded(Call call) {
    malloc_trim(0);
    const long before = statusKb("VmRSS");
    if (!(std::ofstream("/proc/self/clear_refs") << "5")) return -1;
    call();
    return (statusKb("VmHWM") - before) / 1024.0;
}

// Mean squared distance from each found corner to the nearest true corner of its board.
double nearestSquaredError(const std::vector<cv::Point2f>& found,
                           const std::vector<cv::Point2d>& truth) {
    double sum = 0;
    for (const cv::Point2f& p : found) {
        double best = INFINITY;
        for (const cv::Point2d& t : truth) best = std::min(best, cv::norm(cv::Point2d(p) - t));
        sum += best * best;
    }
    return sum;
}

// Our detection of the whole target into slot 1, as the per-camera calibration runs it.
class Ours {
  public:
    explicit Ours(const Scene& scene) : scene_(scene), ipl_(cvIplImage(scene.image)) {
        _allConfigureParameters config{};
        config.cornerCols = kCols;
        config.cornerRows = kRows;
        config.boardNum = 4;
        config.squareSize = 1;
        LMTC_TriLocateMemory(config, &record_);
        scale_ = std::min(720.0 / scene.image.cols, 720.0 / scene.image.rows);
    }
    ~Ours() { LMTC_TriReleaseMemory(record_); }
    Ours(const Ours&) = delete;
    Ours& operator=(const Ours&) = delete;

    void detect() { result_ = chessboardInitialization(&ipl_, record_, scale_, 1); }

    // Root mean square error of the last detection's corners against the truth; NaN when it
    // failed.
    double rmsPixels() const {
        if (result_ != 0) return NAN;
        double sum = 0;
        int count = 0;
        for (int b = 0; b < 4; ++b)
            for (int k = 0; k < kCols * kRows; ++k, ++count) {
                const cv::Point2d d = record_->corners1[count] - scene_.truth.corners[b][k];
                sum += d.dot(d);
            }
        return std::sqrt(sum / count);
    }

  private:
    const Scene& scene_;
    IplImage ipl_;
    _tagParameters* record_ = nullptr;
    double scale_ = 1;
    int result_ = -1;
};

// OpenCV's finder with sub-pixel refinement on each masked board; the root mean square error of
// its corners against the nearest true ones, NaN when no board was found.
double openCvDetection(const Scene& scene) {
    double sum = 0;
    int count = 0;
    for (size_t b = 0; b < scene.maskedBoards.size(); ++b) {
        std::vector<cv::Point2f> corners;
        if (!cv::findChessboardCorners(scene.maskedBoards[b], cv::Size(kCols, kRows), corners,
                                       cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
            continue;
        cv::cornerSubPix(
            scene.maskedBoards[b], corners, cv::Size(11, 11), cv::Size(-1, -1),
            cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
        sum += nearestSquaredError(corners, scene.truth.corners[b]);
        count += static_cast<int>(corners.size());
    }
    return count > 0 ? std::sqrt(sum / count) : NAN;
}

// One way of running a detection: which side, on how many of the given cores, with how many
// OpenMP threads (0: as the environment set it).
struct Way {
    std::string name;
    bool ours;
    int cores;
    int ompThreads;
    std::vector<double> wall, cpu;  // per round, ms per detection
};

// Times `repeats` calls after one untimed call; adds the mean wall and CPU time per call.
template <typename Call>
void timeRound(Way& way, int repeats, Call call) {
    call();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = rigcal_bench::processCpuMs();
    for (int i = 0; i < repeats; ++i) call();
    way.cpu.push_back((rigcal_bench::processCpuMs() - cpuStart) / repeats);
    way.wall.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        repeats);
}

// "0.42 (rounds 0.38 to 0.47)": the ratio of the medians, then the spread of the rounds' own
// ratios.
std::string ratioText(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> rounds;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) rounds.push_back(a[i] / b[i]);
    char text[96];
    std::snprintf(text, sizeof text, "%.2f (rounds %.2f to %.2f)", median(a) / median(b),
                  *std::min_element(rounds.begin(), rounds.end()),
                  *std::max_element(rounds.begin(), rounds.end()));
    return text;
}

void printWay(const Way& way) {
    std::printf("  %-22s wall %7.1f ms (rounds %6.1f to %6.1f), process CPU %7.1f ms\n",
                way.name.c_str(), median(way.wall),
                *std::min_element(way.wall.begin(), way.wall.end()),
                *std::max_element(way.wall.begin(), way.wall.end()), median(way.cpu));
}

void benchSize(const GivenCores& given, int width, int height, int rounds, int repeats) {
    const Scene& scene = sceneFor(width, height);
    Ours ours(scene);
    const int n = given.count();
    const std::string all = std::to_string(n) + (n == 1 ? " core" : " cores");
    // One core given: "all cores" is that core again, timed once as "1 core".
    std::vector<Way> ways = {{"ours, 1 thread", true, 1, 1, {}, {}},
                             {"ours, 1 core", true, 1, 0, {}, {}},
                             {"OpenCV, 1 thread", false, 1, 1, {}, {}}};
    if (n > 1) {
        ways.push_back({"ours, " + all, true, n, 0, {}, {}});
        ways.push_back({"OpenCV, " + all, false, n, 0, {}, {}});
    }
    double theirRms = NAN;
    for (int round = 0; round < rounds; ++round)
        for (size_t i = 0; i < ways.size(); ++i) {
            Way& way = ways[(round + i) % ways.size()];
            given.use(way.cores, way.ompThreads);
            if (way.ours)
                timeRound(way, repeats, [&] { ours.detect(); });
            else
                timeRound(way, repeats, [&] { theirRms = openCvDetection(scene); });
        }
    given.use(n, 0);

    std::printf("%dx%d, %d rounds of %d timed detections, medians:\n", width, height, rounds,
                repeats);
    for (const Way& way : ways) printWay(way);
    const Way &one = ways[0], &oneCore = ways[1], &theirsOne = ways[2];
    std::printf("  ours, 1 core / 1 thread: wall %s\n", ratioText(oneCore.wall, one.wall).c_str());
    std::printf("  ours/OpenCV, 1 thread: wall %s\n", ratioText(one.wall, theirsOne.wall).c_str());
    if (n > 1) {
        const Way &many = ways[3], &theirsMany = ways[4];
        std::printf("  ours, %s / 1 thread: wall %s, process CPU %s\n", all.c_str(),
                    ratioText(many.wall, one.wall).c_str(), ratioText(many.cpu, one.cpu).c_str());
        std::printf("  ours/OpenCV, %s: wall %s\n", all.c_str(),
                    ratioText(many.wall, theirsMany.wall).c_str());
    }
    const double peak = peakMegabytesAdded([&] { ours.detect(); });
    std::printf(
        "  corner RMS ours %.3f px, OpenCV %.3f px; peak memory added by one detection of ours "
        "%.1f MB\n",
        ours.rmsPixels(), theirRms, peak);
}

bool optionValue(const char* arg, const char* name, int* value) {
    const size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0 || arg[n] != '=' || std::atoi(arg + n + 1) <= 0)
        return false;
    *value = std::atoi(arg + n + 1);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5, repeats = 3;
    for (int i = 1; i < argc; ++i) {
        if (!optionValue(argv[i], "--rounds", &rounds) &&
            !optionValue(argv[i], "--repeats", &repeats)) {
            std::fprintf(stderr, "usage: %s [--rounds=N] [--repeats=N]\n", argv[0]);
            return 2;
        }
    }
    const GivenCores given;
    std::printf("Detection on cores %s (%d given), load average %s\n", given.list().c_str(),
                given.count(), rigcal_bench::loadAverage().c_str());
    benchSize(given, 1280, 960, rounds, repeats);
    benchSize(given, 4000, 3000, rounds, repeats);
    return 0;
}
