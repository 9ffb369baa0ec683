// Striped single-precision 2-D correlation on a 4-worker task pool.
//
// A filter context owns a task pool of 4 workers and a scratch area for the stripe argument
// blocks. One thread at a time uses a context: each cvFilter2D_FullCompute call rewrites the
// scratch area and waits for its 8 stripe tasks before returning. Several contexts may exist
// at once, each with its own workers.
#pragma once

#include <opencv2/core/core_c.h>

#include <cstdint>

#include "detection/correlation_rows.h"
#include "mcv_parallel.h"

struct _tag_LUMVRF {
    void* memHandle;             // MMem handle the context and its scratch come from (null: heap)
    McvParallelEngine* engine;   // 4 workers, made at creation
    void* scratch;               // stripe argument blocks, then their task ids
    int32_t scratchSize;         // bytes in scratch
    McvParallelEngine* engine2;  // never created; released with engine
    int32_t pendingTask;         // task id waited on through engine2 at release (-1: none)
};

// Arguments of one stripe task.
struct FilterStripeArgs {
    int index;      // stripe 0-7
    float* src;     // border-extended source
    int srcStride;  // source row stride in floats
    float* dst;     // destination (continuous)
    int dstCols;
    int dstRows;
    int dstStride;                        // destination row stride in floats
    CvMat* kernel;                        // not read: taps stand for it
    int rowBegin;                         // first destination row of the stripe
    int rowEnd;                           // end (exclusive) destination row of the stripe
    int radius;                           // kernel half-size = border width of the source
    const rigcal::CorrelationTaps* taps;  // the kernel's taps for srcStride, built once per call
    // 1: dst = the correlation with taps[0]. 4: dst = the case maximum of the template set whose
    // A1, A2, B1, B2 taps are taps[0..3] (setCaseMaximum).
    int tapSets;
};

enum { kFilterStripes = 8, kFilterWorkers = 4, kFilterScratchInitial = 32768 };

// Scratch bytes one filter call needs: the 8 argument blocks followed by their 8 task ids.
constexpr int kFilterScratchNeeded =
    static_cast<int>(kFilterStripes * sizeof(FilterStripeArgs) + kFilterStripes * sizeof(int32_t));

// Makes a context with its pool and scratch area; stores it in *out and returns 0, or returns 4
// (everything made so far released, *out untouched) when memory or the pool cannot be had.
int LUMVRF_Init(void* memHandle, void** out);

// Destroys *handle (nothing for a null pointer or null context) and sets it to null. Returns 0.
int LUMVRF_Uninit(void** handle);

// dst = correlation of the plain image with the (2 radius + 1)-square kernel, borders
// replicated: src is the image extended by radius on every side (extendImg), dst the plain
// image's size. Runs 8 row stripes on the context's pool, or on the calling thread when the
// context (or its pool) is null. Returns 0, or 4 with dst unchanged when the scratch area
// cannot be grown.
int cvFilter2D_FullCompute(_tag_LUMVRF* ctx, CvMat* src, CvMat* dst, CvMat* kernel, int radius);

namespace rigcal {

// cvFilter2D_FullCompute with the kernel's taps built beforehand for src's row stride: a kernel
// used for many filters is read once.
int filterWithTaps(_tag_LUMVRF* ctx, const CvMat* src, CvMat* dst, const CorrelationTaps& taps);

// dst = the case maximum of one template set (setCaseMaximum) over src, the image extended as
// for cvFilter2D_FullCompute (src may be a region of a wider extended copy: taps[0..3] are for
// its row stride), in the same 8 stripes on the context's pool: each stripe makes the four
// responses of its rows band by band instead of four whole images. Returns as
// cvFilter2D_FullCompute.
int filterSetCaseMaximum(_tag_LUMVRF* ctx, const CvMat* src, CvMat* dst,
                         const CorrelationTaps* taps);

}  // namespace rigcal

// Destination rows [rowBegin, rowEnd): dst(i, c) = sum over the kernel's non-zero taps, in
// row-major tap order, of value * src(i + y, c + x), each sum started at 0 in single precision.
// The destination is continuous from dst + rowBegin * dstStride. An all-zero kernel writes
// nothing. `unused` is not read.
void cvFilter2D_FullCompute_Stripe(const float* src, int srcStride, float* dst, int dstCols,
                                   int unused, int dstStride, const CvMat* kernel, int rowBegin,
                                   int rowEnd, int radius);

// Task callback: runs the stripe described by the FilterStripeArgs that arg points to.
void cvFilter2D_FullCompute_StripeTask(void* arg);
