// Area reduction by weighted tables, compiled once per vector target with one dispatch table.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "detection/area_resize.cpp"
#include <hwy/aligned_allocator.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "detection/area_resize.h"

#include <opencv2/imgproc/imgproc_c.h>
#include <opencv2/core/saturate.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace rigcal {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// Horizontal sums of destination columns [at, at + lanes) of one source row: each lane gathers
// the 4-pixel words from its column's first source pixel on and takes their bytes in turn
// (little-endian: the first pixel in the low byte).
template <class D>
HWY_INLINE hn::Vec<D> ColumnSums(D d, const int32_t* row, const AreaTables& t, size_t at) {
    const hn::RebindToSigned<D> di;
    const hn::RebindToUnsigned<D> du;
    const auto pixel = hn::Set(du, 0xFF);
    const size_t columns = static_cast<size_t>(t.columns);
    const size_t slots = static_cast<size_t>(t.slots);
    const auto first = hn::LoadU(di, t.firstSource.data() + at);
    const float* weight = t.slotWeight.data() + at;
    // Slot 0 starts the sum: +0 plus the first product is that product.
    hn::Vec<D> sum = hn::Zero(d);
    for (size_t k = 0; k < slots; k += 4) {
        const auto word = hn::BitCast(
            du, hn::GatherOffset(di, row, hn::Add(first, hn::Set(di, static_cast<int32_t>(k)))));
        const hn::Vec<D> value[4] = {
            hn::ConvertTo(d, hn::BitCast(di, hn::And(word, pixel))),
            hn::ConvertTo(d, hn::BitCast(di, hn::And(hn::ShiftRight<8>(word), pixel))),
            hn::ConvertTo(d, hn::BitCast(di, hn::And(hn::ShiftRight<16>(word), pixel))),
            hn::ConvertTo(d, hn::BitCast(di, hn::ShiftRight<24>(word)))};
        for (size_t b = 0; b < 4; ++b) {
            const auto product = hn::Mul(value[b], hn::LoadU(d, weight + (k + b) * columns));
            sum = k + b == 0 ? product : hn::Add(sum, product);
        }
    }
    return sum;
}

// One source row's horizontal sums into out[0, columns): the word columns in vectors (the
// last one ending at the last word column, rewriting the same sums where it overlaps), the
// others with the plain loop.
template <class D>
HWY_INLINE void HorizontalSums(D d, const uint8_t* row, const AreaTables& t, float* out) {
    const size_t n = hn::Lanes(d);
    const size_t safe = static_cast<size_t>(t.wordColumns);
    const int32_t* words = reinterpret_cast<const int32_t*>(row);
    size_t c = 0;
    // Two vectors at a time: independent chains of additions.
    for (; c + 2 * n <= safe; c += 2 * n) {
        const auto a = ColumnSums(d, words, t, c);
        const auto b = ColumnSums(d, words, t, c + n);
        hn::StoreU(a, d, out + c);
        hn::StoreU(b, d, out + c + n);
    }
    for (; c < safe; c += n) {
        const size_t at = std::min(c, safe - n);
        hn::StoreU(ColumnSums(d, words, t, at), d, out + at);
    }
    for (int column = t.wordColumns; column < t.columns; ++column) {
        float sum = 0.0f;
        for (int e = t.x.first[column]; e < t.x.first[column + 1]; ++e)
            sum += row[t.x.source[e]] * t.x.weight[e];
        out[column] = sum;
    }
}

void ResizeAreaRowsSimd(const AreaTables& t, const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rowFrom, int rowTo) {
    const hn::ScalableTag<float> d;
    const hn::Rebind<uint8_t, decltype(d)> du8;
    const size_t n = hn::Lanes(d);
    if (static_cast<size_t>(t.wordColumns) < n) {
        resizeAreaRowsPlain(t, src, srcStride, dst, dstStride, rowFrom, rowTo);
        return;
    }
    // Whole vectors over the padded width; the padding lanes stay 0 and are never stored.
    const size_t width = (static_cast<size_t>(t.columns) + n - 1) / n * n;
    auto buffers = hwy::AllocateAligned<float>(2 * width);
    float* row = buffers.get();
    float* sum = row + width;
    std::fill(row, row + 2 * width, 0.0f);
    int summed = -1;  // the source row whose sums `row` holds
    for (int dy = rowFrom; dy < rowTo; ++dy) {
        for (int e = t.y.first[dy]; e < t.y.first[dy + 1]; ++e) {
            const int sy = t.y.source[e];
            if (sy != summed) HorizontalSums(d, src + sy * srcStride, t, row);
            summed = sy;
            const auto beta = hn::Set(d, t.y.weight[e]);
            if (e == t.y.first[dy]) {
                for (size_t c = 0; c < width; c += n)
                    hn::Store(hn::Mul(beta, hn::Load(d, row + c)), d, sum + c);
            } else {
                for (size_t c = 0; c < width; c += n)
                    hn::Store(hn::Add(hn::Load(d, sum + c), hn::Mul(beta, hn::Load(d, row + c))), d,
                              sum + c);
            }
        }
        // Rounded to nearest (ties to even) and saturated; the last vector ends at the row's end.
        uint8_t* out = dst + dy * dstStride;
        const size_t columns = static_cast<size_t>(t.columns);
        for (size_t c = 0; c < columns; c += n) {
            const size_t at = std::min(c, columns - n);
            hn::StoreU(hn::DemoteTo(du8, hn::NearestInt(hn::LoadU(d, sum + at))), du8, out + at);
        }
    }
}

#else  // no vector unit: the plain loops

void ResizeAreaRowsSimd(const AreaTables& t, const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                        ptrdiff_t dstStride, int rowFrom, int rowTo) {
    resizeAreaRowsPlain(t, src, srcStride, dst, dstStride, rowFrom, rowTo);
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace rigcal
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace rigcal {

HWY_EXPORT(ResizeAreaRowsSimd);

namespace {

bool isInteger(double value) {
    return std::abs(value - std::lround(value)) < 2.220446049250313e-16;  // DBL_EPSILON
}

// Source size / destination size, as OpenCV forms it: the reciprocal of the inverse ratio.
double reductionFactor(int srcSize, int dstSize) {
    return 1.0 / (static_cast<double>(dstSize) / srcSize);
}

}  // namespace

bool areaTablesApply(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return false;
    const double fx = reductionFactor(srcWidth, dstWidth);
    const double fy = reductionFactor(srcHeight, dstHeight);
    return fx >= 1 && fy >= 1 && !(isInteger(fx) && isInteger(fy));
}

AreaAxis areaAxis(int srcSize, int dstSize) {
    const double scale = reductionFactor(srcSize, dstSize);
    AreaAxis axis;
    axis.first.reserve(dstSize + 1);
    auto add = [&axis](int source, double weight) {
        axis.source.push_back(source);
        axis.weight.push_back(static_cast<float>(weight));
    };
    for (int d = 0; d < dstSize; ++d) {
        axis.first.push_back(static_cast<int>(axis.source.size()));
        const double from = d * scale, to = from + scale;
        const double cell = std::min(scale, srcSize - from);
        int s2 = static_cast<int>(std::floor(to));
        s2 = std::min(s2, srcSize - 1);
        const int s1 = std::min(static_cast<int>(std::ceil(from)), s2);
        // The partly covered pixels count when more than a thousandth of them is covered.
        if (s1 - from > 1e-3) add(s1 - 1, (s1 - from) / cell);
        for (int s = s1; s < s2; ++s) add(s, 1.0 / cell);
        if (to - s2 > 1e-3) add(s2, std::min(std::min(to - s2, 1.0), cell) / cell);
    }
    axis.first.push_back(static_cast<int>(axis.source.size()));
    return axis;
}

AreaTables areaTables(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    AreaTables t;
    t.x = areaAxis(srcWidth, dstWidth);
    t.y = areaAxis(srcHeight, dstHeight);
    t.columns = dstWidth;
    for (int d = 0; d < dstWidth; ++d) t.slots = std::max(t.slots, t.x.first[d + 1] - t.x.first[d]);
    t.slots = (t.slots + 3) / 4 * 4;  // whole words
    t.firstSource.resize(dstWidth);
    t.slotWeight.assign(static_cast<size_t>(t.slots) * dstWidth, 0.0f);
    t.wordColumns = dstWidth;
    bool consecutive = true;
    for (int d = 0; d < dstWidth; ++d) {
        const int begin = t.x.first[d], end = t.x.first[d + 1];
        t.firstSource[d] = t.x.source[begin];
        for (int e = begin; e < end; ++e) {
            consecutive = consecutive && t.x.source[e] == t.x.source[begin] + (e - begin);
            t.slotWeight[static_cast<size_t>(e - begin) * dstWidth + d] = t.x.weight[e];
        }
        // First source pixels grow with the column: the first column whose words leave the row
        // ends the word columns.
        if (t.wordColumns == dstWidth && t.firstSource[d] + t.slots > srcWidth) t.wordColumns = d;
    }
    // The tables always list consecutive pixels per column; were it otherwise, the plain loop.
    if (!consecutive) t.wordColumns = 0;
    return t;
}

void resizeAreaRows(const AreaTables& tables, const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                    ptrdiff_t dstStride, int rowFrom, int rowTo) {
    HWY_DYNAMIC_DISPATCH(ResizeAreaRowsSimd)
    (tables, src, srcStride, dst, dstStride, rowFrom, rowTo);
}

void resizeAreaRowsPlain(const AreaTables& t, const uint8_t* src, ptrdiff_t srcStride, uint8_t* dst,
                         ptrdiff_t dstStride, int rowFrom, int rowTo) {
    std::vector<float> row(t.columns), sum(t.columns);
    for (int dy = rowFrom; dy < rowTo; ++dy) {
        for (int e = t.y.first[dy]; e < t.y.first[dy + 1]; ++e) {
            const uint8_t* in = src + t.y.source[e] * srcStride;
            for (int d = 0; d < t.columns; ++d) {
                float s = 0.0f;
                for (int k = t.x.first[d]; k < t.x.first[d + 1]; ++k)
                    s += in[t.x.source[k]] * t.x.weight[k];
                row[d] = s;
            }
            const float beta = t.y.weight[e];
            if (e == t.y.first[dy]) {
                for (int d = 0; d < t.columns; ++d) sum[d] = beta * row[d];
            } else {
                for (int d = 0; d < t.columns; ++d) sum[d] += beta * row[d];
            }
        }
        uint8_t* out = dst + dy * dstStride;
        for (int d = 0; d < t.columns; ++d) out[d] = cv::saturate_cast<uint8_t>(sum[d]);
    }
}

void resizeArea(const IplImage* src, IplImage* dst) {
    const bool grey = src->depth == IPL_DEPTH_8U && dst->depth == IPL_DEPTH_8U &&
                      src->nChannels == 1 && dst->nChannels == 1;
    if (!grey || src->roi != nullptr || dst->roi != nullptr ||
        !areaTablesApply(src->width, src->height, dst->width, dst->height)) {
        cvResize(src, dst, CV_INTER_AREA);
        return;
    }
    const AreaTables tables = areaTables(src->width, src->height, dst->width, dst->height);
    resizeAreaRows(tables, reinterpret_cast<const uint8_t*>(src->imageData), src->widthStep,
                   reinterpret_cast<uint8_t*>(dst->imageData), dst->widthStep, 0, dst->height);
}

}  // namespace rigcal
#endif
