// Colour conversion benchmark: our per-pixel and vector converters, the
// multi-thread converter, libyuv's nearest function, OpenCV's cvtColor on 1
// and 4 threads, and memcpy ceilings, on the same 1080p and 12 MP images in
// one run. Prints the vector target and the goal ratios at the end.
//
// Run: sh rigcal/support/bench/run.sh  (builds a release tree and runs this;
// --target=AVX2 or another Highway target name pins the vector target; on a
// busy machine --benchmark_repetitions=5 --benchmark_enable_random_interleaving
// makes the ratios medians of interleaved runs)
#include <benchmark/benchmark.h>
#include <libyuv.h>
#include <stdio.h>
#include <string.h>

#include <hwy/highway.h>
#include <platform/temp_root.h>
#include <algorithm>
#include <functional>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "mcv_color.h"
#include "mcv_color_cvt.h"
#include "simd_control.h"

namespace {

struct Size {
    const char* name;
    int w, h;
};
// The names become part of each benchmark name and are the keys of AllImages.
const Size kSizes[] = {{"1080p", 1920, 1080}, {"12MP", 4000, 3000}};

using Bytes = std::vector<uint8_t>;

// The fixed seed gives every run and every contender the same bytes. Each draw fills 4 bytes, and
// the last draw is cut to what remains: for n = 6, i = 0 copies 4 bytes and i = 4 copies 2.
Bytes Random(size_t n) {
    Bytes b(n);
    std::mt19937 rng(1);
    for (size_t i = 0; i < n; i += 4) {
        uint32_t r = rng();
        memcpy(&b[i], &r, n - i < 4 ? n - i : 4);
    }
    return b;
}

// The images of one size, shared by every contender.
struct Images {
    int w, h;
    Bytes rgb, nv21, yuyv, out_rgb, out_nv21, out_i420;
    McvImage rgb_desc, bgr_desc, nv21_desc, yuyv_desc, to_rgb, to_nv21;
    explicit Images(const Size& s) : w(s.w), h(s.h) {
        rgb = Random(3u * w * h);
        // Both sizes are even, so w * h * 1.5 bytes is the full NV21 size. For 1080p that is
        // 3,110,400.
        nv21 = Random(w * h * 3u / 2);
        yuyv = Random(2u * w * h);
        out_rgb.resize(rgb.size());
        out_nv21.resize(nv21.size());
        // An I420 image has the same byte count as NV21: luma plus two quarter-size planes.
        out_i420.resize(nv21.size());
        rgb_desc = {MCV_PIXEL_FORMAT_RGB888, w, h, {rgb.data()}, {3 * w}};
        // The BGR descriptor shares the RGB buffer; only its format code differs.
        bgr_desc = rgb_desc;
        bgr_desc.format = MCV_PIXEL_FORMAT_BGR888;
        // The interleaved chroma plane starts right after the w * h luma bytes. Both planes have a
        // pitch of w.
        nv21_desc = {MCV_PIXEL_FORMAT_NV21, w, h, {nv21.data(), nv21.data() + w * h}, {w, w}};
        yuyv_desc = {MCV_PIXEL_FORMAT_YUYV, w, h, {yuyv.data()}, {2 * w}};
        to_rgb = {MCV_PIXEL_FORMAT_RGB888, w, h, {out_rgb.data()}, {3 * w}};
        to_nv21 = {MCV_PIXEL_FORMAT_NV21, w, h, {out_nv21.data(), out_nv21.data() + w * h}, {w, w}};
    }
};

// The images are created in main before registration and deleted after the run. Bodies look them
// up by size name when they run, not when they are registered.
std::map<std::string, Images*>& AllImages() {
    static std::map<std::string, Images*> images;
    return images;
}

// Set in main before any benchmark runs; the multi-thread bodies dereference it.
McvColorCvtMT* g_mt = nullptr;

// The pairs the multi-thread converter runs here, with their bytes per pixel.
// Their ceiling is one thread copying the larger side: a destination of 3
// bytes per pixel cannot be written faster than it can be copied.
struct MultiThreadPair {
    const char* name;
    double src_bytes, dst_bytes;
};
// Bytes per pixel of each side; the 4:2:0 side is 1.5.
const MultiThreadPair kMultiThreadPairs[] = {{"BGR888toNV21", 3, 1.5}, {"NV21toRGB888", 1.5, 3}};

// One timed body per contender; names are "<pair>/<size>/<contender>".
void Add(const std::string& pair, const Size& s, const std::string& who,
         std::function<void(Images&)> body, std::function<void()> setup = nullptr,
         std::function<void()> teardown = nullptr) {
    // The lambda captures size, body, setup and teardown by value, so nothing depends on the loop
    // variables once RegisterAll returns.
    const std::string size = s.name;
    benchmark::RegisterBenchmark((pair + "/" + size + "/" + who).c_str(),
                                 [=](benchmark::State& st) {
                                     Images& im = *AllImages()[size];
                                     // Setup runs once before the timed loop and teardown once
                                     // after it. Teardown puts a shared switch back to its
                                     // default, so the next benchmark does not inherit it.
                                     if (setup) setup();
                                     for (auto _ : st) {
                                         body(im);
                                         // Keeps the writes to the output buffers from being
                                         // treated as unused and optimised away.
                                         benchmark::ClobberMemory();
                                     }
                                     if (teardown) teardown();
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.3);
}

// Any nonzero code (-1 or -2 from the converters) aborts the run, so a conversion that writes
// nothing is never timed as a fast one.
void Expect(int rc) {
    if (rc != 0) {
        fprintf(stderr, "conversion failed: %d\n", rc);
        abort();
    }
}

void RegisterAll() {
    using Fn = std::function<void()>;
    // These switches change process-wide state: the converters' vector path and OpenCV's thread
    // count.
    const Fn scalar = [] { mcv::SetVectorPath(false); };
    const Fn vector = [] { mcv::SetVectorPath(true); };
    const Fn cv1 = [] { cv::setNumThreads(1); };
    const Fn cv4 = [] { cv::setNumThreads(4); };
    for (const Size& s : kSizes) {
        // RGB888 to NV21
        for (auto [who, setup] :
             {std::pair{"ours-scalar", scalar}, std::pair{"ours-vector", vector}}) {
            // Teardown turns the vector path back on, so a contender with no setup of its own
            // always runs vectorised.
            Add(
                "RGB888toNV21", s, who,
                [](Images& im) { Expect(mcvColorRGB888toNV21u8(&im.rgb_desc, &im.to_nv21)); },
                setup, vector);
        }
        // In libyuv, RAW is R, G, B in memory, which matches the rgb buffer. The chroma plane
        // starts at w * h with a pitch of w.
        Add("RGB888toNV21", s, "libyuv-RAWToJNV21", [](Images& im) {
            libyuv::RAWToJNV21(im.rgb.data(), 3 * im.w, im.out_nv21.data(), im.w,
                               im.out_nv21.data() + im.w * im.h, im.w, im.w, im.h);
        });
        for (auto [who, setup] : {std::pair{"opencv-1thread-RGB2YUV_I420", cv1},
                                  std::pair{"opencv-4threads-RGB2YUV_I420", cv4}}) {
            Add(
                "RGB888toNV21", s, who,
                [](Images& im) {
                    // OpenCV writes planar I420 into out_i420, which holds the same byte count as
                    // NV21 but in a different layout. The single-channel Mat is h * 3 / 2 rows of
                    // w bytes.
                    cv::Mat src(im.h, im.w, CV_8UC3, im.rgb.data()),
                        dst(im.h * 3 / 2, im.w, CV_8UC1, im.out_i420.data());
                    cv::cvtColor(src, dst, cv::COLOR_RGB2YUV_I420);
                },
                setup, cv1);
        }
        // BGR888 to NV21
        for (auto [who, setup] :
             {std::pair{"ours-scalar", scalar}, std::pair{"ours-vector", vector}}) {
            Add(
                "BGR888toNV21", s, who,
                [](Images& im) { Expect(mcvColorBGR888toNV21u8(&im.bgr_desc, &im.to_nv21)); },
                setup, vector);
        }
        // There is no setup, so this runs with the vector path on, as left by the previous
        // teardowns.
        Add("BGR888toNV21", s, "ours-multithread", [](Images& im) {
            Expect(mcvColorCvtProcess_MultiThreads(g_mt, &im.bgr_desc, &im.to_nv21, nullptr));
        });
        Add("BGR888toNV21", s, "libyuv-RGB24ToJ420", [](Images& im) {
            // The rgb buffer is read here as well, in the BGR pair, because bgr_desc points at the
            // same bytes. U starts at w * h and V at w * h * 5 / 4, both with a pitch of w / 2;
            // for 1080p these are 2,073,600 and 2,592,000.
            libyuv::RGB24ToJ420(im.rgb.data(), 3 * im.w, im.out_i420.data(), im.w,
                                im.out_i420.data() + im.w * im.h, im.w / 2,
                                im.out_i420.data() + im.w * im.h * 5 / 4, im.w / 2, im.w, im.h);
        });
        for (auto [who, setup] : {std::pair{"opencv-1thread-BGR2YUV_I420", cv1},
                                  std::pair{"opencv-4threads-BGR2YUV_I420", cv4}}) {
            Add(
                "BGR888toNV21", s, who,
                [](Images& im) {
                    // This is the same buffer as the RGB pair, read with the BGR code.
                    cv::Mat src(im.h, im.w, CV_8UC3, im.rgb.data()),
                        dst(im.h * 3 / 2, im.w, CV_8UC1, im.out_i420.data());
                    cv::cvtColor(src, dst, cv::COLOR_BGR2YUV_I420);
                },
                setup, cv1);
        }
        // NV21 to RGB888
        for (auto [who, setup] :
             {std::pair{"ours-scalar", scalar}, std::pair{"ours-vector", vector}}) {
            Add(
                "NV21toRGB888", s, who,
                [](Images& im) { Expect(mcvColorNV21toRGB888u8(&im.nv21_desc, &im.to_rgb)); },
                setup, vector);
        }
        Add("NV21toRGB888", s, "ours-multithread", [](Images& im) {
            Expect(mcvColorCvtProcess_MultiThreads(g_mt, &im.nv21_desc, &im.to_rgb, nullptr));
        });
        Add("NV21toRGB888", s, "libyuv-NV21ToRAW", [](Images& im) {
            libyuv::NV21ToRAW(im.nv21.data(), im.w, im.nv21.data() + im.w * im.h, im.w,
                              im.out_rgb.data(), 3 * im.w, im.w, im.h);
        });
        for (auto [who, setup] : {std::pair{"opencv-1thread-YUV2RGB_NV21", cv1},
                                  std::pair{"opencv-4threads-YUV2RGB_NV21", cv4}}) {
            Add(
                "NV21toRGB888", s, who,
                [](Images& im) {
                    // The NV21 source is viewed as one h * 3 / 2 by w plane, luma rows followed by
                    // chroma rows.
                    cv::Mat src(im.h * 3 / 2, im.w, CV_8UC1, im.nv21.data()),
                        dst(im.h, im.w, CV_8UC3, im.out_rgb.data());
                    cv::cvtColor(src, dst, cv::COLOR_YUV2RGB_NV21);
                },
                setup, cv1);
        }
        // YUYV to NV21 (OpenCV has no such pair)
        for (auto [who, setup] :
             {std::pair{"ours-scalar", scalar}, std::pair{"ours-vector", vector}}) {
            Add(
                "YUYVtoNV21", s, who,
                [](Images& im) { Expect(mcvColorYUYVtoNV21u8_v2(&im.yuyv_desc, &im.to_nv21)); },
                setup, vector);
        }
        // libyuv writes NV12 (U first) into the NV21 buffer. The byte count and the amount of work
        // are the same.
        Add("YUYVtoNV21", s, "libyuv-YUY2ToNV12", [](Images& im) {
            libyuv::YUY2ToNV12(im.yuyv.data(), 2 * im.w, im.out_nv21.data(), im.w,
                               im.out_nv21.data() + im.w * im.h, im.w, im.w, im.h);
        });
        // A copy of the source bytes of each pair, on 1 thread.
        Add("memcpy-rgb", s, "1thread",
            [](Images& im) { memcpy(im.out_rgb.data(), im.rgb.data(), im.rgb.size()); });
        Add("memcpy-nv21", s, "1thread",
            [](Images& im) { memcpy(im.out_nv21.data(), im.nv21.data(), im.nv21.size()); });
        // The copy goes into out_rgb because out_nv21 holds only 1.5 * w * h bytes, fewer than the
        // 2 * w * h YUYV bytes.
        Add("memcpy-yuyv", s, "1thread",
            [](Images& im) { memcpy(im.out_rgb.data(), im.yuyv.data(), im.yuyv.size()); });
        // The multi-thread ceilings (the RGB buffers hold the largest side of any pair).
        for (const MultiThreadPair& p : kMultiThreadPairs) {
            // For 1080p this is 3 * 1920 * 1080 = 6,220,800 bytes, exactly the size of rgb and
            // out_rgb for both pairs.
            const size_t bytes = static_cast<size_t>(std::max(p.src_bytes, p.dst_bytes) *
                                                     static_cast<double>(s.w) * s.h);
            Add(p.name, s, "memcpy-larger-side",
                [bytes](Images& im) { memcpy(im.out_rgb.data(), im.rgb.data(), bytes); });
        }
    }
}

// Keeps each benchmark's time per iteration for the ratios: with
// --benchmark_repetitions, the median of the repetitions (the other
// aggregates are not times per iteration).
class Collector : public benchmark::ConsoleReporter {
  public:
    // Milliseconds per iteration by benchmark name. The unit is the one set in Add, because the
    // adjusted time is reported in it.
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            const std::string& name = r.run_name.function_name;
            // A median overwrites any single-run time already stored for the name. Once a median
            // is stored, later single runs of that name are skipped, so the median wins whatever
            // order the reports arrive in.
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name != "median") continue;
                medians_.insert(name);
            } else if (medians_.count(name) != 0) {
                continue;
            }
            ms[name] = r.GetAdjustedRealTime();
        }
        // The runs are passed on, so the usual console table is still printed.
        ConsoleReporter::ReportRuns(runs);
    }

  private:
    std::set<std::string> medians_;
};

// Prints time(a) / time(b), so values above 1 mean a is slower. The ratio is skipped when either
// benchmark did not run, for example when a filter excluded it.
void Ratio(const Collector& c, const std::string& label, const std::string& a, const std::string& b,
           const char* goal) {
    auto ia = c.ms.find(a), ib = c.ms.find(b);
    if (ia == c.ms.end() || ib == c.ms.end()) return;
    printf("  %-46s %6.2f   (%s)\n", label.c_str(), ia->second / ib->second, goal);
}

}  // namespace

// --target=NAME restricts the vector code to one Highway target (AVX2, SSE4, ...).
void PickTarget(int* argc, char** argv) {
    // Only the first --target= argument is handled; 9 is the length of the prefix. A name matching
    // no generated target selects nothing, but the flag is still removed.
    for (int i = 1; i < *argc; ++i) {
        if (strncmp(argv[i], "--target=", 9) != 0) continue;
        for (int64_t t : hwy::SupportedAndGeneratedTargets()) {
            if (strcmp(hwy::TargetName(t), argv[i] + 9) == 0) hwy::SetSupportedTargetsForTest(t);
        }
        // The flag is taken out of argv so that benchmark::Initialize does not reject an unknown
        // flag.
        for (int j = i; j + 1 < *argc; ++j) argv[j] = argv[j + 1];
        --*argc;
        return;
    }
}

int main(int argc, char** argv) {
    // This runs first, so the target restriction holds before any vector code dispatches.
    PickTarget(&argc, argv);
    // The converter's CPU switches resolve in a private tree, never in /sys.
    platform::TempRoot root;
    for (const Size& s : kSizes) AllImages()[s.name] = new Images(s);
    g_mt = mcvColorCvtInit_MultiThreads(nullptr);
    // Returns 1 without running anything if the multi-thread converter cannot be created.
    if (g_mt == nullptr) return 1;
    printf("vector target: %s; multi-thread converter: %d workers, %d bands\n",
           mcv::VectorTargetName(), mcvParallelEngineCores(g_mt->engine), g_mt->band_count);
    printf(
        "multi-thread ceiling: 1 thread copying the larger of the pair's source and "
        "destination bytes\n");
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    printf("\nRatios (time / time):\n");
    for (const Size& s : kSizes) {
        const std::string z = std::string("/") + s.name + "/";
        if (collector.ms.count("memcpy-rgb" + z + "1thread") == 0) continue;  // filtered out
        printf(" %s\n", s.name);
        Ratio(collector, "RGB888toNV21 vector / libyuv RAWToJNV21",
              "RGB888toNV21" + z + "ours-vector", "RGB888toNV21" + z + "libyuv-RAWToJNV21",
              "goal <= 1");
        Ratio(collector, "BGR888toNV21 vector / libyuv RGB24ToJ420",
              "BGR888toNV21" + z + "ours-vector", "BGR888toNV21" + z + "libyuv-RGB24ToJ420",
              "goal <= 1");
        Ratio(collector, "NV21toRGB888 vector / libyuv NV21ToRAW",
              "NV21toRGB888" + z + "ours-vector", "NV21toRGB888" + z + "libyuv-NV21ToRAW",
              "goal <= 1");
        Ratio(collector, "YUYVtoNV21 vector / libyuv YUY2ToNV12", "YUYVtoNV21" + z + "ours-vector",
              "YUYVtoNV21" + z + "libyuv-YUY2ToNV12", "goal <= 1");
        for (const char* p : {"RGB888toNV21", "BGR888toNV21", "NV21toRGB888", "YUYVtoNV21"}) {
            Ratio(collector, std::string(p) + " scalar / vector", p + z + "ours-scalar",
                  p + z + "ours-vector", "speed-up of the vector path");
        }
        for (const MultiThreadPair& p : kMultiThreadPairs) {
            Ratio(collector, std::string(p.name) + " multithread / memcpy larger side",
                  p.name + z + "ours-multithread", p.name + z + "memcpy-larger-side",
                  s.w * s.h > 10000000 ? "goal <= 1.5" : "information");
        }
    }
    // The converter and the images are freed only after all reports are in.
    mcvColorCvtUnInit_MultiThreads(nullptr, g_mt);
    for (auto& [name, im] : AllImages()) delete im;
    return 0;
}
