// Conversion front ends: the format-pair dispatcher, the band callbacks and
// the multi-thread converter over the task pool.
#include <stdio.h>

#include <utility>

#include "aligned_mem.h"
#include "band_split.h"
#include "format_pairs.h"
#include "image_access.h"
#include "mcv_color_cvt.h"

namespace mcv {
namespace {

// Planes of a format, and whether its chroma planes have one row per row pair.
int PlaneCount(uint32_t format) {
    switch (format >> 8) {
        case 0x6:
            return 3;
        case 0x8:
            return 2;
        default:
            return 1;
    }
}

bool HalfHeightChroma(uint32_t format) {
    return format == MCV_PIXEL_FORMAT_NV21 || format == MCV_PIXEL_FORMAT_NV12 ||
           format == MCV_PIXEL_FORMAT_I420 || format == MCV_PIXEL_FORMAT_YV12 ||
           format == MCV_PIXEL_FORMAT_I422V;
}

// The band's rows of a whole image: height end - first, every used plane
// advanced to the band's first row in that plane.
McvImage BandOf(const McvImage& im, int first, int end) {
    McvImage band = im;
    band.height = end - first;
    band.plane[0] = PlaneRow(&im, 0, first);
    const int chroma_row = HalfHeightChroma(im.format) ? first / 2 : first;
    for (int k = 1; k < PlaneCount(im.format); ++k) band.plane[k] = PlaneRow(&im, k, chroma_row);
    return band;
}

int RunBand(int index, McvCvtBandJob* job) {
    const FormatPair* pair = FindBand(index);
    McvImage src = BandOf(*job->src, job->first_row, job->end_row);
    McvImage dst = BandOf(*job->dst, job->first_row, job->end_row);
    return RunConverter(*pair, &src, &dst, job->alpha != nullptr ? *job->alpha : 255);
}

template <int Index>
int BandCallback(McvCvtBandJob* job) {
    return RunBand(Index, job);
}

template <size_t... I>
void FillBandCallbacks(McvCvtBandFn* out, std::index_sequence<I...>) {
    ((out[I] = BandCallback<static_cast<int>(I)>), ...);
}

// One band as a pool task: the job, its callback and its result.
struct BandTask {
    McvCvtBandFn fn;
    McvCvtBandJob job;
    int result;
};

void RunBandTask(void* p) {
    auto* t = static_cast<BandTask*>(p);
    t->result = t->fn(&t->job);
}

constexpr int kMaxJobs = 32;

}  // namespace
}  // namespace mcv

using namespace mcv;

extern "C" {

int mcvColorCvt(const McvImage* src, McvImage* dst, int alpha) {
    if (src == nullptr || dst == nullptr) return -1;
    const FormatPair* pair = FindFormatPair(src->format, dst->format);
    if (pair == nullptr) return -2;
    return RunConverter(*pair, src, dst, alpha);
}

int mcvColorCvtFunc(const McvImage* src, const McvImage* dst) {
    if (src == nullptr || dst == nullptr) return -1;
    const FormatPair* pair = FindFormatPair(src->format, dst->format);
    return pair != nullptr ? pair->band : -1;
}

McvColorCvtMT* mcvColorCvtInit_MultiThreads(void* mem) {
    McvParallelEngine* engine = mcvParallelInit(nullptr, 4);
    if (engine == nullptr) {
        puts("[ERROR] Parallel engine init failed!!");
        return nullptr;
    }
    mcvTryFireCpu(engine);
    // Aligned even in a block heap, whose blocks are only 4-byte aligned.
    auto* h = static_cast<McvColorCvtMT*>(AlignedAlloc(mem, sizeof(McvColorCvtMT)));
    if (h == nullptr) {
        puts("[ERROR] mcvColorCvt init failed!!");
        mcvTryRestoreCpu(engine);
        mcvParallelUninit(engine);
        return nullptr;
    }
    h->engine = engine;
    h->owns_engine = 1;
    int bands = 4 * mcvParallelEngineCores(engine);
    h->band_count = bands < MCV_CVT_MAX_BANDS ? bands : MCV_CVT_MAX_BANDS;
    FillBandCallbacks(h->band, std::make_index_sequence<MCV_CVT_BAND_FUNCS>());
    return h;
}

int mcvColorCvtProcess_MultiThreads(McvColorCvtMT* h, const McvImage* src, McvImage* dst,
                                    const uint8_t* alpha) {
    if (h == nullptr || src == nullptr || dst == nullptr) return -1;
    const int index = mcvColorCvtFunc(src, dst);
    if (index < 0) {
        printf("[ERROR] mcvColorCvtForBigImageProcess error funcID!! %d\n", index);
        return -2;
    }
    // Without an alpha byte, RGBA / BGRA destinations come out opaque.
    const uint8_t opaque = 255;
    if (alpha == nullptr) alpha = &opaque;

    int bands = h->band_count;
    if (bands < 1) bands = 1;
    if (bands > kMaxJobs) bands = kMaxJobs;
    int first[kMaxJobs], end[kMaxJobs], ids[kMaxJobs];
    BandTask tasks[kMaxJobs];
    SplitBands(dst->height, bands, first, end);
    for (int b = 0; b < bands; ++b) {
        tasks[b] = BandTask{h->band[index], McvCvtBandJob{src, dst, first[b], end[b], alpha}, 0};
        ids[b] = mcvAddTask(h->engine, RunBandTask, &tasks[b]);
        // A band the pool cannot take runs here; its id is never waited for.
        if (ids[b] < 0) RunBandTask(&tasks[b]);
    }
    for (int b = 0; b < bands; ++b) {
        if (ids[b] >= 0) mcvWaitTask(h->engine, ids[b]);
    }
    // Empty bands report -2 by design; only bands with rows count.
    for (int b = 0; b < bands; ++b) {
        if (end[b] > first[b] && tasks[b].result != 0) return tasks[b].result;
    }
    return 0;
}

int mcvColorCvtUnInit_MultiThreads(void* mem, McvColorCvtMT* h) {
    if (h == nullptr) return -1;
    if (h->owns_engine) {
        mcvTryRestoreCpu(h->engine);
        if (mcvParallelUninit(h->engine) < 0) {
            puts("[ERROR] Parallel engine UnInit failed!!");
            return -6;
        }
    }
    AlignedFree(mem, h);
    return 0;
}

}  // extern "C"
