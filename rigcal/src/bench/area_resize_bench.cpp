// The area reduction of the detection's scaled image against OpenCV's cv::resize(INTER_AREA) on
// one thread, with a copy of the source bytes as the ceiling, at the detection's frame sizes.
// Prints ours / OpenCV and ours / copy per size at the end, in CPU time (the machine is shared);
// with --benchmark_repetitions=N --benchmark_enable_random_interleaving=true, of the medians.
#include <benchmark/benchmark.h>
#include <omp.h>

#include <opencv2/core/core_c.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "detection/area_resize.h"

namespace {

struct Frame {
    int srcWidth, srcHeight, dstWidth, dstHeight;
};

// What the detection makes of its frames: the scaled image 720 pixels wide.
const Frame kFrames[] = {{4000, 3000, 720, 540}, {1920, 1080, 720, 405}, {1280, 960, 720, 540}};

cv::Mat randomFrame(int width, int height) {
    cv::Mat image(height, width, CV_8UC1);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.at<uint8_t>(y, x) = static_cast<uint8_t>(random());
    return image;
}

const Frame& frameOf(const benchmark::State& state) {
    return kFrames[state.range(0)];
}

void Ours(benchmark::State& state) {
    const Frame& f = frameOf(state);
    omp_set_num_threads(1);  // its row bands otherwise split across a team
    cv::Mat src = randomFrame(f.srcWidth, f.srcHeight), dst(f.dstHeight, f.dstWidth, CV_8UC1);
    IplImage in = cvIplImage(src), out = cvIplImage(dst);
    for (auto _ : state) {
        rigcal::resizeArea(&in, &out);
        benchmark::DoNotOptimize(dst.data);
    }
}

void OpenCv(benchmark::State& state) {
    const Frame& f = frameOf(state);
    cv::setNumThreads(1);
    cv::Mat src = randomFrame(f.srcWidth, f.srcHeight), dst;
    for (auto _ : state) {
        cv::resize(src, dst, cv::Size(f.dstWidth, f.dstHeight), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(dst.data);
    }
}

void CopySource(benchmark::State& state) {
    const Frame& f = frameOf(state);
    const size_t bytes = static_cast<size_t>(f.srcWidth) * f.srcHeight;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
}

BENCHMARK(Ours)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(OpenCv)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopySource)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
            median_ = median_ || run.aggregate_name == "median";
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (size_t i = 0; i < sizeof kFrames / sizeof kFrames[0]; ++i) {
            // The medians when the runs are repeated (--benchmark_repetitions).
            const std::string arg = "/" + std::to_string(i) + (median_ ? "_median" : "");
            const std::string ours = "Ours" + arg, theirs = "OpenCv" + arg,
                              copy = "CopySource" + arg;
            if (!times_.count(ours) || !times_.count(theirs) || !times_.count(copy)) continue;
            const Frame& f = kFrames[i];
            std::printf(
                "%dx%d -> %dx%d, CPU time: ours %.0f us, OpenCV %.0f us, source copy %.0f us; "
                "ours/OpenCV "
                "%.2f, ours/copy %.2f\n",
                f.srcWidth, f.srcHeight, f.dstWidth, f.dstHeight, times_[ours], times_[theirs],
                times_[copy], times_[ours] / times_[theirs], times_[ours] / times_[copy]);
        }
    }

  private:
    std::map<std::string, double> times_;
    bool median_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
