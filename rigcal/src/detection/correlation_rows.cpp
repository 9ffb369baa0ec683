// Rows of the fixed-order correlation, compiled once per vector target with one dispatch table.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "detection/correlation_rows.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "detection/correlation_rows.h"
#include "detection/toolbox.h"

#include <algorithm>
#include <type_traits>

HWY_BEFORE_NAMESPACE();
namespace rigcal {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// R rows of K vectors of destination columns, vector j of row r at out + r * outStride + at[j]:
// the R x K sums stay in registers across the taps, as independent chains (one chain alone
// waits for each addition before the next).
template <size_t R, size_t K, class D>
HWY_INLINE void Block(D d, const float* in, ptrdiff_t inStride, float* out, ptrdiff_t outStride,
                      const size_t* at, const ptrdiff_t* offsets, const float* values,
                      size_t taps) {
    hn::Vec<D> acc[R][K];
    for (size_t r = 0; r < R; ++r)
        for (size_t j = 0; j < K; ++j) acc[r][j] = hn::Zero(d);
    for (size_t k = 0; k < taps; ++k) {
        const auto value = hn::Set(d, values[k]);
        const float* tap = in + offsets[k];
#pragma GCC unroll 8
        for (size_t r = 0; r < R; ++r)
#pragma GCC unroll 8
            for (size_t j = 0; j < K; ++j)
                acc[r][j] =
                    hn::Add(acc[r][j], hn::Mul(value, hn::LoadU(d, tap + r * inStride + at[j])));
    }
    for (size_t r = 0; r < R; ++r)
        for (size_t j = 0; j < K; ++j) hn::StoreU(acc[r][j], d, out + r * outStride + at[j]);
}

// The last columns of every row, from column `from` to the end, in K vectors (the last one ends
// at the row's end and may overlap the one before it, writing the same values again: each
// column's sum depends only on its own inputs), R rows at a time so that about 8 sums are in
// flight.
template <size_t K, class D>
HWY_INLINE void TailColumns(D d, const float* src, ptrdiff_t srcStride, float* dst,
                            ptrdiff_t dstStride, size_t from, size_t width, int rows,
                            const ptrdiff_t* offsets, const float* values, size_t taps) {
    constexpr size_t R = K > 4 ? 1 : 8 / K;
    const size_t n = hn::Lanes(d);
    size_t at[K];
    for (size_t j = 0; j + 1 < K; ++j) at[j] = from + j * n;
    at[K - 1] = width - n;
    int i = 0;
    for (; i + static_cast<int>(R) <= rows; i += R)
        Block<R, K>(d, src + i * srcStride, srcStride, dst + i * dstStride, dstStride, at, offsets,
                    values, taps);
    for (; i < rows; ++i)
        Block<1, K>(d, src + i * srcStride, srcStride, dst + i * dstStride, dstStride, at, offsets,
                    values, taps);
}

void CorrelateRowsSimd(const float* src, ptrdiff_t srcStride, float* dst, ptrdiff_t dstStride,
                       int cols, int rows, const ptrdiff_t* offsets, const float* values,
                       size_t taps) {
    const hn::ScalableTag<float> d;
    const size_t n = hn::Lanes(d);
    const size_t width = static_cast<size_t>(cols);
    if (width < n) {
        correlateRowsPlain(src, srcStride, dst, dstStride, cols, rows, offsets, values, taps);
        return;
    }
    // Whole blocks of 8 vectors, then the rest of the row in 1 to 8 vectors.
    const size_t blocked = width / (8 * n) * (8 * n);
    size_t eight[8];
    for (size_t j = 0; j < 8; ++j) eight[j] = j * n;
    for (int i = 0; i < rows; ++i)
        for (size_t c = 0; c < blocked; c += 8 * n)
            Block<1, 8>(d, src + i * srcStride + c, srcStride, dst + i * dstStride + c, dstStride,
                        eight, offsets, values, taps);
    if (blocked == width) return;
    const auto tail = [&](auto vectors) {
        TailColumns<decltype(vectors)::value>(d, src, srcStride, dst, dstStride, blocked, width,
                                              rows, offsets, values, taps);
    };
    switch ((width - blocked + n - 1) / n) {
        case 1:
            return tail(std::integral_constant<size_t, 1>());
        case 2:
            return tail(std::integral_constant<size_t, 2>());
        case 3:
            return tail(std::integral_constant<size_t, 3>());
        case 4:
            return tail(std::integral_constant<size_t, 4>());
        case 5:
            return tail(std::integral_constant<size_t, 5>());
        case 6:
            return tail(std::integral_constant<size_t, 6>());
        case 7:
            return tail(std::integral_constant<size_t, 7>());
        default:
            return tail(std::integral_constant<size_t, 8>());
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
    std::vector<cv::Point_<int>> positions;
    CorrelationTaps taps;
    preprocess2DKernel(kernel, positions, taps.values);
    taps.values.resize(positions.size());
    taps.offsets.reserve(positions.size());
    for (const cv::Point_<int>& p : positions) taps.offsets.push_back(p.y * srcStride + p.x);
    taps.stride = srcStride;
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
