// Rows of the fixed-order correlation, compiled once per vector target with one dispatch table.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "detection/correlation_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "detection/correlation_rows.h"

#include <algorithm>

HWY_BEFORE_NAMESPACE();
namespace rigcal {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// K vectors of destination columns from out[0]: the sums stay in registers across the taps.
template <size_t K, class D>
HWY_INLINE void ColumnBlock(D d, const float* in, float* out, const ptrdiff_t* offsets,
                            const float* values, size_t taps) {
    const size_t n = hn::Lanes(d);
    hn::Vec<D> acc[K];
    for (size_t j = 0; j < K; ++j) acc[j] = hn::Zero(d);
    for (size_t k = 0; k < taps; ++k) {
        const auto value = hn::Set(d, values[k]);
        const float* tap = in + offsets[k];
#pragma GCC unroll 8
        for (size_t j = 0; j < K; ++j)
            acc[j] = hn::Add(acc[j], hn::Mul(value, hn::LoadU(d, tap + j * n)));
    }
    for (size_t j = 0; j < K; ++j) hn::StoreU(acc[j], d, out + j * n);
}

void CorrelateRowsSimd(const float* src, ptrdiff_t srcStride, float* dst, ptrdiff_t dstStride,
                       int cols, int rows, const ptrdiff_t* offsets, const float* values,
                       size_t taps) {
    const hn::ScalableTag<float> d;
    const size_t n = hn::Lanes(d);
    const size_t width = static_cast<size_t>(cols);
    for (int i = 0; i < rows; ++i, src += srcStride, dst += dstStride) {
        size_t c = 0;
        for (; c + 8 * n <= width; c += 8 * n)
            ColumnBlock<8>(d, src + c, dst + c, offsets, values, taps);
        for (; c + 2 * n <= width; c += 2 * n)
            ColumnBlock<2>(d, src + c, dst + c, offsets, values, taps);
        for (; c + n <= width; c += n) ColumnBlock<1>(d, src + c, dst + c, offsets, values, taps);
        if (c == width) continue;
        if (width >= n) {
            // The last vector overlaps columns already written and writes the same values again:
            // each column's sum depends only on its own inputs.
            ColumnBlock<1>(d, src + width - n, dst + width - n, offsets, values, taps);
            continue;
        }
        for (; c < width; ++c) {
            float sum = 0.0f;
            for (size_t k = 0; k < taps; ++k) sum += values[k] * src[c + offsets[k]];
            dst[c] = sum;
        }
    }
}

#else  // no vector unit: the plain loop

void CorrelateRowsSimd(const float* src, ptrdiff_t srcStride, float* dst, ptrdiff_t dstStride,
                       int cols, int rows, const ptrdiff_t* offsets, const float* values,
                       size_t taps) {
    correlateRowsPlain(src, srcStride, dst, dstStride, cols, rows, offsets, values, taps);
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace rigcal
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rigcal {

HWY_EXPORT(CorrelateRowsSimd);

namespace {

// out[c] += v * in[c] over one destination row; the rows never overlap.
void addTap(float* __restrict out, const float* __restrict in, float v, int cols) {
    for (int c = 0; c < cols; ++c) out[c] += v * in[c];
}

}  // namespace

CorrelationTaps correlationTaps(const CvMat* kernel, ptrdiff_t srcStride) {
    CorrelationTaps taps;
    taps.stride = srcStride;
    for (int r = 0; r < kernel->rows; ++r) {
        const float* row = reinterpret_cast<const float*>(kernel->data.ptr + r * kernel->step);
        for (int c = 0; c < kernel->cols; ++c) {
            if (row[c] == 0.0f) continue;
            taps.offsets.push_back(r * srcStride + c);
            taps.values.push_back(row[c]);
        }
    }
    return taps;
}

void restrideTaps(CorrelationTaps& taps, ptrdiff_t srcStride) {
    if (taps.stride == srcStride) return;
    for (ptrdiff_t& offset : taps.offsets)
        offset = offset / taps.stride * srcStride + offset % taps.stride;
    taps.stride = srcStride;
}

void correlateRows(const float* src, ptrdiff_t srcStride, float* dst, ptrdiff_t dstStride, int cols,
                   int rows, const CorrelationTaps& taps) {
    if (taps.values.empty()) return;
    HWY_DYNAMIC_DISPATCH(CorrelateRowsSimd)
    (src, srcStride, dst, dstStride, cols, rows, taps.offsets.data(), taps.values.data(),
     taps.values.size());
}

void correlateRowsPlain(const float* src, ptrdiff_t srcStride, float* dst, ptrdiff_t dstStride,
                        int cols, int rows, const ptrdiff_t* offsets, const float* values,
                        size_t taps) {
    if (taps == 0) return;
    for (int i = 0; i < rows; ++i, src += srcStride, dst += dstStride) {
        // Taps in the outer loop keep each column's order while the column loop vectorises.
        std::fill(dst, dst + cols, 0.0f);
        for (size_t k = 0; k < taps; ++k) addTap(dst, src + offsets[k], values[k], cols);
    }
}

const char* correlationTargetName() {
    const int64_t targets = hwy::SupportedTargets() & HWY_TARGETS;
    return hwy::TargetName(targets & -targets);
}

}  // namespace rigcal
#endif
