// Vector blocks of the YUV to RGB row kernels, compiled once per vector
// target. Each pixel's chroma is duplicated from its pair first, so the
// offsets are computed per pixel with the same 16-bit arithmetic as the
// per-pixel kernels.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "yuv_rgb_simd.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "simd_control.h"
#include "yuv_rgb_rows.h"

HWY_BEFORE_NAMESPACE();
namespace mcv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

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
        const auto r8 = hn::DemoteTo(d8, r), g8 = hn::DemoteTo(d8, g), b8 = hn::DemoteTo(d8, b);
        const auto c0 = swap_rb ? b8 : r8, c2 = swap_rb ? r8 : b8;
        if (kBytes == 3) {
            hn::StoreInterleaved3(c0, g8, c2, d8, row.dst + 3 * x);
        } else {
            hn::StoreInterleaved4(c0, g8, c2, alpha, d8, row.dst + 4 * x);
        }
    }
    return x;
}

template <int Source>
int RowOut(const YuvToRgbRow& row) {
    const bool swap_rb = row.layout == kLayoutBGR888 || row.layout == kLayoutBGRA8888;
    const bool three = row.layout == kLayoutRGB888 || row.layout == kLayoutBGR888;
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
