// Vector blocks of the YUV to RGB row kernels, compiled once per vector
// target, with the same 16-bit arithmetic as the per-pixel kernels. The
// unrounded transform from chroma pairs (NV21, NV12, LPI422H) computes the
// chroma terms once per pair; the other sources duplicate each pair's chroma
// to its two pixels first.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "yuv_rgb_simd.cc"
#include <algorithm>

#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "simd_control.h"
#include "yuv_rgb_rows.h"

HWY_BEFORE_NAMESPACE();
namespace mcv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// Stores a vector of pixels in the row's channel layout.
template <size_t kBytes, class D8>
void StorePixels(D8 d8, hn::Vec<D8> r, hn::Vec<D8> g, hn::Vec<D8> b, hn::Vec<D8> alpha,
                 bool swap_rb, uint8_t* dst) {
    const auto c0 = swap_rb ? b : r, c2 = swap_rb ? r : b;
    if (kBytes == 3) {
        hn::StoreInterleaved3(c0, g, c2, d8, dst);
    } else {
        hn::StoreInterleaved4(c0, g, c2, alpha, d8, dst);
    }
}

template <int Source, size_t kBytes, bool kRounded>
int Row(const YuvToRgbRow& row, bool swap_rb) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::Repartition<uint32_t, decltype(d16)> du32;
    const hn::Rebind<uint8_t, decltype(du32)> d8q;
    const int m = static_cast<int>(hn::Lanes(d16));
    const auto k128 = hn::Set(d16, 128);
    const auto lo16 = hn::Set(du32, 0xFFFFu);
    const auto alpha = hn::Set(d8, row.alpha);

    // Both samples of each pair in every 32-bit lane, each in both halves.
    auto split_pairs = [&](hn::Vec<decltype(d16)> pairs, hn::Vec<decltype(d16)>* first,
                           hn::Vec<decltype(d16)>* second) {
        const auto w = hn::BitCast(du32, pairs);
        const auto a = hn::And(w, lo16), b = hn::ShiftRight<16>(w);
        *first = hn::BitCast(d16, hn::Or(a, hn::ShiftLeft<16>(a)));
        *second = hn::BitCast(d16, hn::Or(b, hn::ShiftLeft<16>(b)));
    };

    int x = 0;
    for (; x + m <= row.count; x += m) {
        hn::Vec<decltype(d16)> y, u, v;
        if (Source == kChromaPacked) {
            hn::Vec<decltype(d8)> y8, c8;
            hn::LoadInterleaved2(d8, row.y + 2 * x, y8, c8);
            y = hn::PromoteTo(d16, y8);
            split_pairs(hn::PromoteTo(d16, c8), &u, &v);
        } else {
            y = hn::PromoteTo(d16, hn::LoadU(d8, row.y + x));
            if (Source == kChromaPairs) {
                hn::Vec<decltype(d16)> first, second;
                split_pairs(hn::PromoteTo(d16, hn::LoadU(d8, row.c0 + x)), &first, &second);
                u = row.v_first ? second : first;
                v = row.v_first ? first : second;
            } else {
                const auto u32 = hn::PromoteTo(du32, hn::LoadU(d8q, row.c0 + x / 2));
                const auto v32 = hn::PromoteTo(du32, hn::LoadU(d8q, row.c1 + x / 2));
                u = hn::BitCast(d16, hn::Or(u32, hn::ShiftLeft<16>(u32)));
                v = hn::BitCast(d16, hn::Or(v32, hn::ShiftLeft<16>(v32)));
            }
        }
        const auto up = hn::Sub(u, k128), vp = hn::Sub(v, k128);
        hn::Vec<decltype(d16)> r, g, b;
        if (kRounded) {
            const auto y32 = hn::Add(hn::ShiftLeft<5>(y), hn::Set(d16, 16));
            r = hn::ShiftRight<5>(hn::Add(y32, hn::Mul(vp, hn::Set(d16, 45))));
            g = hn::ShiftRight<5>(hn::Sub(
                y32, hn::Add(hn::Mul(up, hn::Set(d16, 11)), hn::Mul(vp, hn::Set(d16, 23)))));
            b = hn::ShiftRight<5>(hn::Add(y32, hn::Mul(up, hn::Set(d16, 57))));
        } else {
            r = hn::Add(y, hn::ShiftRight<5>(hn::Mul(vp, hn::Set(d16, 45))));
            g = hn::Sub(y, hn::Add(hn::ShiftRight<5>(hn::Mul(vp, hn::Set(d16, 23))),
                                   hn::ShiftRight<5>(hn::Mul(up, hn::Set(d16, 11)))));
            b = hn::Add(y, hn::ShiftRight<5>(hn::Mul(up, hn::Set(d16, 57))));
        }
        StorePixels<kBytes>(d8, hn::DemoteTo(d8, r), hn::DemoteTo(d8, g), hn::DemoteTo(d8, b),
                            alpha, swap_rb, row.dst + kBytes * x);
    }
    return x;
}

// Saturated bytes of the even and odd pixels of each pair, in pixel order.
template <class D8, class V16>
hn::Vec<D8> PixelBytes(D8 d8, V16 even, V16 odd) {
#if HWY_ARCH_X86
    // One saturating pack gives, per 128-bit block, the eight even pixels
    // then the eight odd ones; one byte shuffle puts them in pixel order.
    alignas(16) static constexpr uint8_t kPixelOrder[16] = {0, 8,  1, 9,  2, 10, 3, 11,
                                                            4, 12, 5, 13, 6, 14, 7, 15};
    hn::Vec<D8> packed;
    if constexpr (sizeof(packed.raw) == 16) {
        packed.raw = _mm_packus_epi16(even.raw, odd.raw);
#if HWY_TARGET <= HWY_AVX2
    } else if constexpr (sizeof(packed.raw) == 32) {
        packed.raw = _mm256_packus_epi16(even.raw, odd.raw);
#endif
#if HWY_TARGET <= HWY_AVX3
    } else {
        packed.raw = _mm512_packus_epi16(even.raw, odd.raw);
#endif
    }
    return hn::TableLookupBytes(packed, hn::LoadDup128(d8, kPixelOrder));
#else
    const hn::RebindToSigned<hn::Repartition<uint16_t, D8> > d16;
    const auto zero = hn::Zero(d16), max = hn::Set(d16, 255);
    const auto e = hn::Min(hn::Max(even, zero), max), o = hn::Min(hn::Max(odd, zero), max);
    return hn::BitCast(d8, hn::Or(e, hn::ShiftLeft<8>(o)));
#endif
}

// The unrounded transform from chroma pairs, a whole vector of pixels at a
// time: the chroma terms depend on the pair only, so they are computed once
// per pair and added to the even and the odd pixel's luma.
template <size_t kBytes>
int PairRow(const YuvToRgbRow& row, bool swap_rb) {
    const hn::ScalableTag<uint8_t> d8;
    const hn::Repartition<uint16_t, decltype(d8)> du16;
    const hn::RebindToSigned<decltype(du16)> d16;
    const int n = static_cast<int>(hn::Lanes(d8));
    const auto low = hn::Set(du16, 0xFF);
    const auto k128 = hn::Set(d16, 128);
    const auto alpha = hn::Set(d8, row.alpha);
    if (row.count < n) return 0;
    for (int x = 0; x < row.count; x += n) {
        // The last block overlaps the one before: those pixels get the same bytes twice.
        x = std::min(x, row.count - n);
        const auto y = hn::BitCast(du16, hn::LoadU(d8, row.y + x));
        const auto y_even = hn::BitCast(d16, hn::And(y, low));
        const auto y_odd = hn::BitCast(d16, hn::ShiftRight<8>(y));
        const auto c = hn::BitCast(du16, hn::LoadU(d8, row.c0 + x));
        const auto first = hn::Sub(hn::BitCast(d16, hn::And(c, low)), k128);
        const auto second = hn::Sub(hn::BitCast(d16, hn::ShiftRight<8>(c)), k128);
        const auto up = row.v_first ? second : first, vp = row.v_first ? first : second;
        const auto dr = hn::ShiftRight<5>(hn::Mul(vp, hn::Set(d16, 45)));
        const auto dg = hn::Add(hn::ShiftRight<5>(hn::Mul(vp, hn::Set(d16, 23))),
                                hn::ShiftRight<5>(hn::Mul(up, hn::Set(d16, 11))));
        const auto db = hn::ShiftRight<5>(hn::Mul(up, hn::Set(d16, 57)));
        const auto r = PixelBytes(d8, hn::Add(y_even, dr), hn::Add(y_odd, dr));
        const auto g = PixelBytes(d8, hn::Sub(y_even, dg), hn::Sub(y_odd, dg));
        const auto b = PixelBytes(d8, hn::Add(y_even, db), hn::Add(y_odd, db));
        StorePixels<kBytes>(d8, r, g, b, alpha, swap_rb, row.dst + kBytes * x);
    }
    return row.count;
}

template <int Source>
int RowOut(const YuvToRgbRow& row) {
    const bool swap_rb = row.layout == kLayoutBGR888 || row.layout == kLayoutBGRA8888;
    const bool three = row.layout == kLayoutRGB888 || row.layout == kLayoutBGR888;
    if (Source == kChromaPairs && !row.rounded) {
        return three ? PairRow<3>(row, swap_rb) : PairRow<4>(row, swap_rb);
    }
    if (row.rounded) {
        return three ? Row<Source, 3, true>(row, swap_rb) : Row<Source, 4, true>(row, swap_rb);
    }
    return three ? Row<Source, 3, false>(row, swap_rb) : Row<Source, 4, false>(row, swap_rb);
}

int YuvToRgbRowSimd(const YuvToRgbRow& row) {
    switch (row.source) {
        case kChromaPairs:
            return RowOut<kChromaPairs>(row);
        case kChromaPlanes:
            return RowOut<kChromaPlanes>(row);
        case kChromaPacked:
            return RowOut<kChromaPacked>(row);
    }
    return 0;
}

#else

int YuvToRgbRowSimd(const YuvToRgbRow&) {
    return 0;
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace mcv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mcv {

HWY_EXPORT(YuvToRgbRowSimd);

int YuvToRgbRowVector(const YuvToRgbRow& row) {
    if (!VectorPathEnabled()) return 0;
    return HWY_DYNAMIC_DISPATCH(YuvToRgbRowSimd)(row);
}

}  // namespace mcv
#endif
