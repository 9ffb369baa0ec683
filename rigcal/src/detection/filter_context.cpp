// Filter context and the striped correlation it runs.
#include "detection/filter_context.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "detection/toolbox.h"
#include "mmem.h"

namespace {

// out[c] += v * in[c] for one tap over a destination row; the two rows never overlap.
void addTap(float* __restrict out, const float* __restrict in, float v, int cols) {
    for (int c = 0; c < cols; ++c) out[c] += v * in[c];
}

// The stripe's row and tap tables hold this many pointers, or more for a kernel that needs more.
constexpr int kStripeTableEntries = 2401;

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

int LUMVRF_Init(void* memHandle, void** out) {
    auto* ctx = static_cast<_tag_LUMVRF*>(MMemAlloc(memHandle, sizeof(_tag_LUMVRF)));
    if (ctx == nullptr) return 4;
    std::memset(ctx, 0, sizeof(*ctx));
    ctx->memHandle = memHandle;
    ctx->engine = mcvParallelInit(nullptr, kFilterWorkers);
    if (ctx->engine != nullptr) {
        ctx->scratchSize = kFilterScratchInitial;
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
    if (handle == nullptr || *handle == nullptr) return 0;
    auto* ctx = static_cast<_tag_LUMVRF*>(*handle);
    releaseContextParts(ctx);
    MMemFree(ctx->memHandle, ctx);
    *handle = nullptr;
    return 0;
}

void cvFilter2D_FullCompute_Stripe(const float* src, int srcStride, float* dst, int dstCols,
                                   int /*unused*/, int dstStride, const CvMat* kernel, int rowBegin,
                                   int rowEnd, int radius) {
    std::vector<cv::Point_<int>> taps;
    std::vector<float> values;
    const float* value = preprocess2DKernel(kernel, taps, values);
    const int tapCount = static_cast<int>(taps.size());
    if (tapCount == 0 || rowEnd <= rowBegin) return;

    const int span = 2 * radius + 1;
    const int rowEntries = std::max(kStripeTableEntries, span);
    const int tapEntries = std::max(kStripeTableEntries, tapCount);
    auto** rowTable = static_cast<const float**>(MMemAlloc(nullptr, rowEntries * sizeof(float*)));
    auto** tapTable = static_cast<const float**>(MMemAlloc(nullptr, tapEntries * sizeof(float*)));
    float* out = dst + static_cast<size_t>(rowBegin) * dstStride;
    if (rowTable == nullptr || tapTable == nullptr) {
        // No room for the tables: the stripe's rows get a defined value rather than stale data.
        for (int i = rowBegin; i < rowEnd; ++i, out += dstStride)
            std::fill(out, out + dstCols, 0.0f);
    } else {
        for (int i = rowBegin; i < rowEnd; ++i, out += dstStride) {
            for (int j = 0; j < span; ++j)
                rowTable[j] = src + static_cast<size_t>(i + j) * srcStride;
            for (int k = 0; k < tapCount; ++k) tapTable[k] = rowTable[taps[k].y] + taps[k].x;
            // Every column sums its taps in tap order from 0; running the taps in the outer loop
            // keeps that order per column while the column loop stays vectorisable.
            std::fill(out, out + dstCols, 0.0f);
            for (int k = 0; k < tapCount; ++k) addTap(out, tapTable[k], value[k], dstCols);
        }
    }
    MMemFree(nullptr, rowTable);
    MMemFree(nullptr, tapTable);
}

void cvFilter2D_FullCompute_StripeTask(void* arg) {
    const auto* a = static_cast<const FilterStripeArgs*>(arg);
    cvFilter2D_FullCompute_Stripe(a->src, a->srcStride, a->dst, a->dstCols, 0, a->dstStride,
                                  a->kernel, a->rowBegin, a->rowEnd, a->radius);
}

int cvFilter2D_FullCompute(_tag_LUMVRF* ctx, CvMat* src, CvMat* dst, CvMat* kernel, int radius) {
    const int srcStride = src->step / static_cast<int>(sizeof(float));
    const int dstStride = dst->step / static_cast<int>(sizeof(float));
    if (ctx == nullptr || ctx->engine == nullptr) {
        cvFilter2D_FullCompute_Stripe(src->data.fl, srcStride, dst->data.fl, dst->cols, 0,
                                      dstStride, kernel, 0, dst->rows, radius);
        return 0;
    }
    if (ctx->scratchSize < kFilterScratchNeeded) {
        MMemFree(ctx->memHandle, ctx->scratch);
        ctx->scratch = nullptr;
        ctx->scratchSize = 0;
        ctx->scratch = MMemAlloc(ctx->memHandle, kFilterScratchNeeded);
        if (ctx->scratch == nullptr) return 4;
        ctx->scratchSize = kFilterScratchNeeded;
    }
    auto* blocks = static_cast<FilterStripeArgs*>(ctx->scratch);
    auto* ids = reinterpret_cast<int32_t*>(blocks + kFilterStripes);
    const int share = dst->rows / kFilterStripes;
    for (int i = 0; i < kFilterStripes; ++i) {
        blocks[i] = FilterStripeArgs{i,         src->data.fl,    srcStride, dst->data.fl,
                                     dst->cols, dst->rows,       dstStride, kernel,
                                     share * i, share * (i + 1), radius};
    }
    blocks[kFilterStripes - 1].rowEnd = dst->rows;
    for (int i = 0; i < kFilterStripes; ++i) {
        ids[i] = mcvAddTask(ctx->engine, cvFilter2D_FullCompute_StripeTask, &blocks[i]);
        // A pool that refuses the task (it cannot with 8 of its 32 slots): run it here.
        if (ids[i] < 0) cvFilter2D_FullCompute_StripeTask(&blocks[i]);
    }
    for (int i = 0; i < kFilterStripes; ++i)
        if (ids[i] >= 0) mcvWaitTask(ctx->engine, ids[i]);
    return 0;
}
