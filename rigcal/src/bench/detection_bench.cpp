// Time and corner accuracy of the target detection against OpenCV's findChessboardCorners with
// cornerSubPix, each board masked in turn, on the same renders with known corners. Each size
// runs on 1 and on 4 cores (the process, every thread of it, pinned to that many cores; OpenMP
// and OpenCV told the same count). Prints per size and core count the time ratio (ours /
// OpenCV, in wall time and in the process's CPU time), both root mean square errors against the
// truth, and the peak memory one detection of ours adds: the process's high-water mark is reset (5
// into /proc/self/clear_refs) after freed heap memory went back to the system, and VmHWM read after
// the detection.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <malloc.h>
#include <omp.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <opencv2/core/core_c.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "detection/detection_driver.h"
#include "record.h"
#include "target_render.h"

namespace {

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

// Pins every thread of the process to the first `cores` cores it may use, and sets the thread
// counts of OpenMP and OpenCV to match. Threads made later inherit the mask of their creator.
void useCores(int cores) {
    static cpu_set_t allowed = [] {
        cpu_set_t set;
        sched_getaffinity(0, sizeof set, &set);
        return set;
    }();
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &chosen), ++taken;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.')
                sched_setaffinity(std::atoi(entry->d_name), sizeof chosen, &chosen);
        closedir(tasks);
    }
    omp_set_num_threads(cores);
    cv::setNumThreads(cores);
}

// CPU time of every thread of the process so far, in ms: on a busy machine the one-core figure
// that other processes' load does not inflate.
double processCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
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

void Ours(benchmark::State& state) {
    const Scene& scene =
        sceneFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    _allConfigureParameters config{};
    config.cornerCols = kCols;
    config.cornerRows = kRows;
    config.boardNum = 4;
    config.squareSize = 1;
    _tagParameters* record = nullptr;
    LMTC_TriLocateMemory(config, &record);
    IplImage ipl = cvIplImage(scene.image);
    const double scale = std::min(720.0 / scene.image.cols, 720.0 / scene.image.rows);
    useCores(static_cast<int>(state.range(2)));
    int result = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) result = chessboardInitialization(&ipl, record, scale, 1);
    state.counters["cpu_ms"] = (processCpuMs() - cpuStart) / state.iterations();
    state.counters["peak_MB"] =
        peakMegabytesAdded([&] { result = chessboardInitialization(&ipl, record, scale, 1); });
    double sum = 0;
    int count = 0;
    for (int b = 0; b < 4 && result == 0; ++b)
        for (int k = 0; k < kCols * kRows; ++k, ++count) {
            const cv::Point2d d = record->corners1[count] - scene.truth.corners[b][k];
            sum += d.dot(d);
        }
    state.counters["rms_px"] = result == 0 ? std::sqrt(sum / count) : NAN;
    state.counters["boards"] = result == 0 ? record->detected1 : 0;
    LMTC_TriReleaseMemory(record);
}

void OpenCv(benchmark::State& state) {
    const Scene& scene =
        sceneFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    useCores(static_cast<int>(state.range(2)));
    double sum = 0;
    int count = 0, boards = 0;
    const double cpuStart = processCpuMs();
    for (auto _ : state) {
        sum = 0;
        count = 0;
        boards = 0;
        for (size_t b = 0; b < scene.maskedBoards.size(); ++b) {
            std::vector<cv::Point2f> corners;
            if (!cv::findChessboardCorners(
                    scene.maskedBoards[b], cv::Size(kCols, kRows), corners,
                    cv::CALIB_CB_ADAPTIVE_THRESH | cv::CALIB_CB_NORMALIZE_IMAGE))
                continue;
            cv::cornerSubPix(
                scene.maskedBoards[b], corners, cv::Size(11, 11), cv::Size(-1, -1),
                cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
            ++boards;
            sum += nearestSquaredError(corners, scene.truth.corners[b]);
            count += static_cast<int>(corners.size());
        }
    }
    state.counters["cpu_ms"] = (processCpuMs() - cpuStart) / state.iterations();
    state.counters["rms_px"] = count > 0 ? std::sqrt(sum / count) : NAN;
    state.counters["boards"] = boards;
}

// Width, height, cores.
void sizesAndCores(benchmark::internal::Benchmark* b) {
    for (int cores : {1, 4}) b->Args({1280, 960, cores})->Args({4000, 3000, cores});
}

BENCHMARK(Ours)->Apply(sizesAndCores)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OpenCv)->Apply(sizesAndCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// Console output plus, at the end, ours against OpenCV per image size.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            times_[name] = run.GetAdjustedRealTime();
            auto rms = run.counters.find("rms_px");
            if (rms != run.counters.end()) errors_[name] = rms->second.value;
            auto peak = run.counters.find("peak_MB");
            if (peak != run.counters.end()) peaks_[name] = peak->second.value;
            auto cpu = run.counters.find("cpu_ms");
            if (cpu != run.counters.end()) cpu_[name] = cpu->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const char* cores : {"1", "4"})
            for (const char* size : {"1280/960", "4000/3000"}) {
                const std::string run = std::string(size) + "/" + cores + "/real_time";
                const std::string ours = "Ours/" + run, theirs = "OpenCv/" + run;
                if (!times_.count(ours) || !times_.count(theirs)) continue;
                std::printf(
                    "%s on %s core(s): wall ours %.1f ms, OpenCV %.1f ms, ours/OpenCV %.2f; "
                    "process CPU ours %.1f ms, OpenCV %.1f ms, ours/OpenCV %.2f; corner RMS ours "
                    "%.3f px, OpenCV %.3f px; peak memory added by one detection of ours %.1f "
                    "MB\n",
                    size, cores, times_[ours], times_[theirs], times_[ours] / times_[theirs],
                    cpu_[ours], cpu_[theirs], cpu_[ours] / cpu_[theirs], errors_[ours],
                    errors_[theirs], peaks_[ours]);
            }
    }

  private:
    std::map<std::string, double> times_, errors_, peaks_, cpu_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
