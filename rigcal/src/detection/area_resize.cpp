// Area reduction by weighted tables, compiled once per vector target with one dispatch table.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "detection/area_resize.cpp"
#include <hwy/aligned_allocator.h>
#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "detection/area_resize.h"

#include <omp.h>
#include <opencv2/imgproc/imgproc_c.h>
#include <opencv2/core/saturate.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "thread_budget.h"

HWY_BEFORE_NAMESPACE();
namespace rigcal {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Scalable vectors (SVE, RVV) take the plain loops: the column pairs assume a fixed lane count.
#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128 && !HWY_HAVE_SCALABLE

// sum (+)= the pixels of one 4-pixel word per lane (little-endian: the first pixel in the low
// byte) times the weights of 4 slots, slot by slot; slot 0 starts the sum (+0 plus the first
// product is that product).
template <class D, class VU>
HWY_INLINE void AddWord(D d, VU word, const float* weight, size_t columns, bool start,
                        hn::Vec<D>& sum) {
    const hn::RebindToSigned<D> di;
    const hn::RebindToUnsigned<D> du;
    const auto pixel = hn::Set(du, 0xFF);
    const hn::Vec<D> value[4] = {
        hn::ConvertTo(d, hn::BitCast(di, hn::And(word, pixel))),
        hn::ConvertTo(d, hn::BitCast(di, hn::And(hn::ShiftRight<8>(word), pixel))),
        hn::ConvertTo(d, hn::BitCast(di, hn::And(hn::ShiftRight<16>(word), pixel))),
        hn::ConvertTo(d, hn::BitCast(di, hn::ShiftRight<24>(word)))};
    const auto first = hn::Mul(value[0], hn::LoadU(d, weight));
    sum = start ? first : hn::Add(sum, first);
#pragma GCC unroll 3
    for (size_t b = 1; b < 4; ++b)
        sum = hn::Add(sum, hn::Mul(value[b], hn::LoadU(d, weight + b * columns)));
}

// Horizontal sums of destination columns [at, at + lanes) of one source row. words(k, at)
// gives the 8-pixel words of slots k to k + 7 as two vectors of 64-bit lanes, the columns from
// at on, then those after them.
template <class D, class Words>
HWY_INLINE hn::Vec<D> ColumnSums(D d, const AreaTables& t, size_t at, const Words& words) {
    const hn::RebindToUnsigned<D> du;
    const size_t columns = static_cast<size_t>(t.columns);
    const size_t slots = static_cast<size_t>(t.slots);
    const float* weight = t.slotWeight.data() + at;
    hn::Vec<D> sum = hn::Zero(d);
    for (size_t k = 0; k < slots; k += 8) {
        const auto pair = words(k, at);
        const auto low = hn::BitCast(du, pair.first), high = hn::BitCast(du, pair.second);
        // Lane c of the even halves holds pixels 0-3 of column at + c, of the odd ones 4-7.
        AddWord(d, hn::ConcatEven(du, high, low), weight + k * columns, columns, k == 0, sum);
        if (k + 4 < slots)
            AddWord(d, hn::ConcatOdd(du, high, low), weight + (k + 4) * columns, columns, false,
                    sum);
    }
    return sum;
}

// The 16 bytes from first[0] on in the low block, from first[2] on in the next, and so on: two
// columns' words per block.
template <class D8>
HWY_INLINE hn::Vec<D8> LoadColumnPairs(D8 d8, const uint8_t* row, const int32_t* first) {
    if constexpr (hn::MaxLanes(D8()) <= 16) {
        return hn::LoadU(d8, row + first[0]);
    } else {
        const hn::Half<D8> half;
        const int32_t* upper = first + hn::MaxLanes(half) / 8;
        return hn::Combine(d8, LoadColumnPairs(half, row, upper),
                           LoadColumnPairs(half, row, first));
    }
}

// Sums the word columns in vectors (the last one ending at the last word column, rewriting the
// same sums where it overlaps).
template <class D, class Words>
HWY_INLINE void WordColumnSums(D d, const AreaTables& t, const Words& words, float* out) {
    const size_t n = hn::Lanes(d);
    const size_t safe = static_cast<size_t>(t.wordColumns);
    size_t c = 0;
    // Two vectors at a time: independent chains of additions.
    for (; c + 2 * n <= safe; c += 2 * n) {
        const auto a = ColumnSums(d, t, c, words);
        const auto b = ColumnSums(d, t, c + n, words);
        hn::StoreU(a, d, out + c);
        hn::StoreU(b, d, out + c + n);
    }
    for (; c < safe; c += n) {
        const size_t at = std::min(c, safe - n);
        hn::StoreU(ColumnSums(d, t, at, words), d, out + at);
    }
}

// One source row's horizontal sums into out[0, columns); the columns after the word columns
// take the plain loop. Where two neighbouring columns start at most 8 pixels apart, a 16-byte
// load holds both their words, which one byte shuffle per block puts in place; otherwise each
// column's words are copied into `words` (in plain code: cheaper than a vector gather).
template <class D>
HWY_INLINE void HorizontalSums(D d, const uint8_t* row, const uint8_t* next, const AreaTables& t,
                               uint64_t* words, float* out) {
    const hn::Repartition<uint64_t, D> dw;
    const hn::Repartition<uint8_t, D> d8;
    const size_t half = hn::Lanes(dw);
    const size_t safe = static_cast<size_t>(t.wordColumns);
    const int32_t* first = t.firstSource.data();
    if (!t.pairControl.empty()) {
        if (next != nullptr)
            for (size_t c = 0; c < safe; c += 8) hwy::Prefetch(next + first[c]);
        const uint8_t* control = t.pairControl.data();
        const auto shuffled = [&](const uint8_t* from, size_t at) {
            return hn::BitCast(
                dw, hn::TableLookupBytes(LoadColumnPairs(d8, from, first + at),
                                         hn::LoadU(d8, control + pairControlAt(t.columns, at))));
        };
        WordColumnSums(
            d, t,
            [&](size_t k, size_t at) {
                return std::make_pair(shuffled(row + k, at), shuffled(row + k, at + half));
            },
            out);
    } else {
        for (size_t g = 0; g < static_cast<size_t>(t.slots + 7) / 8; ++g) {
            uint64_t* to = words + g * safe;
            const uint8_t* from = row + 8 * g;
            for (size_t c = 0; c < safe; c += 8) {
                if (g == 0 && next != nullptr) hwy::Prefetch(next + first[c]);
                for (size_t j = c; j < std::min(c + 8, safe); ++j)
                    std::memcpy(to + j, from + first[j], 8);
            }
        }
        WordColumnSums(
            d, t,
            [&](size_t k, size_t at) {
                const uint64_t* word = words + k / 8 * safe + at;
                return std::make_pair(hn::LoadU(dw, word), hn::LoadU(dw, word + half));
            },
            out);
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
    // Copied words, where column pairs do not take theirs from one load.
    auto words = hwy::AllocateAligned<uint64_t>(
        t.pairControl.empty() ? (t.slots + 7) / 8 * t.wordColumns : 1);
    int summed = -1;  // the source row whose sums `row` holds
    for (int dy = rowFrom; dy < rowTo; ++dy) {
        for (int e = t.y.first[dy]; e < t.y.first[dy + 1]; ++e) {
            const int sy = t.y.source[e];
            if (sy != summed) {
                // The next source row is fetched while this one is read: a row starts a new
                // page, where the hardware's stream prefetch starts over.
                const uint8_t* next = sy < t.y.source.back() ? src + (sy + 1) * srcStride : nullptr;
                HorizontalSums(d, src + sy * srcStride, next, t, words.get(), row);
            }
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

#else  // no fixed-width vector unit: the plain loops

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
    t.srcWidth = srcWidth;
    t.columns = dstWidth;
    for (int d = 0; d < dstWidth; ++d) t.slots = std::max(t.slots, t.x.first[d + 1] - t.x.first[d]);
    t.slots = (t.slots + 3) / 4 * 4;  // whole 4-pixel words
    const int wordPixels = (t.slots + 7) / 8 * 8;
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
        if (t.wordColumns == dstWidth && t.firstSource[d] + wordPixels > srcWidth)
            t.wordColumns = d;
    }
    // The tables always list consecutive pixels per column; were it otherwise, the plain loop.
    if (!consecutive) t.wordColumns = 0;
    // Column pairs at most 8 pixels apart take their words from one 16-byte load: 8 more bytes
    // past the last word column's words.
    int widest = 0;
    for (int d = 0; d + 1 < t.wordColumns; ++d)
        widest = std::max(widest, t.firstSource[d + 1] - t.firstSource[d]);
    if (widest <= 8) {
        while (t.wordColumns > 0 && t.firstSource[t.wordColumns - 1] + wordPixels + 8 > srcWidth)
            --t.wordColumns;
        t.pairControl.resize(2 * pairControlStride(dstWidth));
        for (int d = 0; d < dstWidth; ++d) {
            const int apart = d + 1 < dstWidth ? t.firstSource[d + 1] - t.firstSource[d] : 0;
            uint8_t* control = t.pairControl.data() + pairControlAt(dstWidth, d);
            for (int i = 0; i < 8; ++i) {
                control[i] = static_cast<uint8_t>(i);
                control[8 + i] = static_cast<uint8_t>(std::min(apart, 8) + i);
            }
        }
    }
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
    resizeAreaOnTeam(src, dst, computeTeam());
}

void resizeAreaOnTeam(const IplImage* src, IplImage* dst, int team) {
    const bool grey = src->depth == IPL_DEPTH_8U && dst->depth == IPL_DEPTH_8U &&
                      src->nChannels == 1 && dst->nChannels == 1;
    // cvResize also refuses what it cannot take (images without data, for one).
    if (!grey || src->roi != nullptr || dst->roi != nullptr || src->imageData == nullptr ||
        dst->imageData == nullptr ||
        !areaTablesApply(src->width, src->height, dst->width, dst->height)) {
        cvResize(src, dst, CV_INTER_AREA);
        return;
    }
    const AreaTables tables = areaTables(src->width, src->height, dst->width, dst->height);
    // One band of destination rows per thread, as OpenCV splits its own: a row depends on its
    // source rows alone, and a band sums each source row it reads once.
    const int rows = dst->height;
    teamRegion(team, [&] {
        const int64_t bands = omp_get_num_threads(), band = omp_get_thread_num();
        resizeAreaRows(tables, reinterpret_cast<const uint8_t*>(src->imageData), src->widthStep,
                       reinterpret_cast<uint8_t*>(dst->imageData), dst->widthStep,
                       static_cast<int>(rows * band / bands),
                       static_cast<int>(rows * (band + 1) / bands));
    });
}

}  // namespace rigcal
#endif
