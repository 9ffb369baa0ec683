// Filter context and the striped correlation it runs.
#include "detection/filter_context.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "detection/correlation_rows.h"
#include "detection/likelihood.h"
#include "mmem.h"

namespace {

// Releases in a fixed order: it waits on the pending engine2 task before anything is freed, then
// frees the scratch, then both pools. Each field is nulled afterwards. LUMVRF_Init zeroes a
// half-built context's pointers, so this one routine serves both its failure path and
// LUMVRF_Uninit.
void releaseContextParts(_tag_LUMVRF* ctx) {
    if (ctx->pendingTask >= 0) {
        mcvWaitTask(ctx->engine2, ctx->pendingTask);
        ctx->pendingTask = -1;
    }
    if (ctx->scratch != nullptr) MMemFree(ctx->memHandle, ctx->scratch);
    ctx->scratch = nullptr;
    mcvParallelUninit(ctx->engine);
    mcvParallelUninit(ctx->engine2);
    ctx->engine = nullptr;
    ctx->engine2 = nullptr;
}

}  // namespace

// Zeroing the block first leaves every pointer field null. Whichever allocation fails, the tail of
// this function can then pass the half-built context to releaseContextParts and free it. *out is
// written only on full success.
int LUMVRF_Init(void* memHandle, void** out) {
    auto* ctx = static_cast<_tag_LUMVRF*>(MMemAlloc(memHandle, sizeof(_tag_LUMVRF)));
    if (ctx == nullptr) return 4;
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->memHandle = memHandle;
    ctx->engine = mcvParallelInit(nullptr, kFilterWorkers);
    if (ctx->engine != nullptr) {
        ctx->scratchSize = kFilterScratchInitial;
        // The first scratch block is kFilterScratchInitial bytes; runStripes grows it only when
        // kFilterScratchNeeded is larger.
        ctx->scratch = MMemAlloc(memHandle, ctx->scratchSize);
        if (ctx->scratch != nullptr) {
            *out = ctx;
            return 0;
        }
        ctx->scratchSize = 0;
    }
    releaseContextParts(ctx);
    MMemFree(memHandle, ctx);
    return 4;
}

int LUMVRF_Uninit(void** handle) {
    // A null handle or null context is a no-op returning 0. Because *handle is nulled at the end,
    // a second call on the same handle does nothing.
    if (handle == nullptr || *handle == nullptr) return 0;
    auto* ctx = static_cast<_tag_LUMVRF*>(*handle);
    releaseContextParts(ctx);
    // The context is freed through the memory handle stored in it, which is read before the block
    // goes.
    MMemFree(ctx->memHandle, ctx);
    *handle = nullptr;
    return 0;
}

void cvFilter2D_FullCompute_Stripe(const float* src, int srcStride, float* dst, int dstCols,
                                   int /*unused*/, int dstStride, const CvMat* kernel, int rowBegin,
                                   int rowEnd, int radius) {
    // Every tap lies inside the (2 radius + 1)-square the source's border makes room for.
    (void)radius;
    // An empty or inverted row range writes nothing.
    if (rowEnd <= rowBegin) return;
    // The taps are built for srcStride, so they fit only a source with that row stride.
    const rigcal::CorrelationTaps taps = rigcal::correlationTaps(kernel, srcStride);
    // Both pointers move to rowBegin, so stripe row i reads source rows from rowBegin + i onward.
    // The radius-row border above the image lines source and destination up with no further
    // offset.
    rigcal::correlateRows(src + static_cast<ptrdiff_t>(rowBegin) * srcStride, srcStride,
                          dst + static_cast<ptrdiff_t>(rowBegin) * dstStride, dstStride, dstCols,
                          rowEnd - rowBegin, taps);
}

void cvFilter2D_FullCompute_StripeTask(void* arg) {
    const auto* a = static_cast<const FilterStripeArgs*>(arg);
    if (a->rowEnd <= a->rowBegin) return;
    const float* src = a->src + static_cast<ptrdiff_t>(a->rowBegin) * a->srcStride;
    float* dst = a->dst + static_cast<ptrdiff_t>(a->rowBegin) * a->dstStride;
    const int rows = a->rowEnd - a->rowBegin;
    // Four tap sets take the banded case-maximum path. The band buffer is local to this call, so
    // concurrent stripes never share it; any other tapSets value is treated as one set.
    if (a->tapSets == 4) {
        const rigcal::SetTaps set = {&a->taps[0], &a->taps[1], &a->taps[2], &a->taps[3]};
        std::vector<float> band;
        rigcal::setCaseMaximum(src, a->srcStride, dst, a->dstStride, a->dstCols, rows, set, band);
        return;
    }
    rigcal::correlateRows(src, a->srcStride, dst, a->dstStride, a->dstCols, rows, *a->taps);
}

int cvFilter2D_FullCompute(_tag_LUMVRF* ctx, CvMat* src, CvMat* dst, CvMat* kernel, int radius) {
    (void)radius;  // the source's border makes room for every tap
    const rigcal::CorrelationTaps taps =
        rigcal::correlationTaps(kernel, src->step / static_cast<int>(sizeof(float)));
    return rigcal::filterWithTaps(ctx, src, dst, taps);
}

namespace rigcal {

namespace {

// The 8 stripes of dst on the context's pool, or all rows on the calling thread without one.
int runStripes(_tag_LUMVRF* ctx, const CvMat* src, CvMat* dst, const CorrelationTaps* taps,
               int tapSets) {
    const int srcStride = src->step / static_cast<int>(sizeof(float));
    const int dstStride = dst->step / static_cast<int>(sizeof(float));
    // Without a context or pool, one block covering every row runs on this thread. This path needs
    // no scratch and always returns 0.
    if (ctx == nullptr || ctx->engine == nullptr) {
        FilterStripeArgs all{0,         src->data.fl, srcStride, dst->data.fl, dst->cols, dst->rows,
                             dstStride, nullptr,      0,         dst->rows,    0,         taps,
                             tapSets};
        cvFilter2D_FullCompute_StripeTask(&all);
        return 0;
    }
    // The old block is freed before the larger one is allocated. On failure scratch stays null
    // with size 0, 4 is returned with dst untouched, and the next call tries again.
    if (ctx->scratchSize < kFilterScratchNeeded) {
        MMemFree(ctx->memHandle, ctx->scratch);
        ctx->scratch = nullptr;
        ctx->scratchSize = 0;
        ctx->scratch = MMemAlloc(ctx->memHandle, kFilterScratchNeeded);
        if (ctx->scratch == nullptr) return 4;
        ctx->scratchSize = kFilterScratchNeeded;
    }
    // Scratch layout: kFilterStripes argument blocks, followed directly by their task ids.
    auto* blocks = static_cast<FilterStripeArgs*>(ctx->scratch);
    auto* ids = reinterpret_cast<int32_t*>(blocks + kFilterStripes);
    // Each stripe gets rows/8 rows and the last also takes the remainder. With 1085 rows share is
    // 135, stripes 0-6 cover rows 0-944 and stripe 7 covers 945-1084. With fewer than 8 rows share
    // is 0, stripes 0-6 are empty and stripe 7 does everything.
    const int share = dst->rows / kFilterStripes;
    const int radius = (src->cols - dst->cols) / 2;
    for (int i = 0; i < kFilterStripes; ++i) {
        blocks[i] = FilterStripeArgs{
            i,       src->data.fl, srcStride,       dst->data.fl, dst->cols, dst->rows, dstStride,
            nullptr, share * i,    share * (i + 1), radius,       taps,      tapSets};
    }
    blocks[kFilterStripes - 1].rowEnd = dst->rows;
    for (int i = 0; i < kFilterStripes; ++i) {
        // A negative id means the pool did not take the task; it then runs synchronously here and
        // is not waited on below.
        ids[i] = mcvAddTask(ctx->engine, cvFilter2D_FullCompute_StripeTask, &blocks[i]);
        // A pool that refuses the task (it cannot with 8 of its 32 slots): run it here.
        if (ids[i] < 0) cvFilter2D_FullCompute_StripeTask(&blocks[i]);
    }
    // Every accepted task must finish before returning, because the blocks live in scratch, which
    // the next call rewrites, and taps points at the caller's objects.
    for (int i = 0; i < kFilterStripes; ++i)
        if (ids[i] >= 0) mcvWaitTask(ctx->engine, ids[i]);
    return 0;
}

}  // namespace

int filterWithTaps(_tag_LUMVRF* ctx, const CvMat* src, CvMat* dst, const CorrelationTaps& taps) {
    // One tap set: each stripe writes the plain correlation.
    return runStripes(ctx, src, dst, &taps, 1);
}

int filterSetCaseMaximum(_tag_LUMVRF* ctx, const CvMat* src, CvMat* dst,
                         const CorrelationTaps* taps) {
    return runStripes(ctx, src, dst, taps, 4);
}

}  // namespace rigcal
