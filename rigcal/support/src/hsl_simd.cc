// Vector blocks of the HSL row kernels, compiled once per target. Pixels are
// widened to 32-bit lanes; the reciprocals are looked up lane by lane.
#undef HWY_TARGET_INCLUDE
// foreach_target.h re-includes the file named here once per enabled target, so it must name this
// file.
#define HWY_TARGET_INCLUDE "hsl_simd.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "hsl_rows.h"
#include "simd_control.h"

HWY_BEFORE_NAMESPACE();
namespace mcv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

using D32 = hn::ScalableTag<int32_t>;
using V32 = hn::Vec<D32>;

V32 Clamp255(V32 v) {
    return hn::Min(hn::Max(v, hn::Zero(D32())), hn::Set(D32(), 255));
}

// The RGB to HSL algorithm on 32-bit lanes.
void Hsl(V32 r, V32 g, V32 b, V32* h, V32* s, V32* l) {
    const D32 d;
    const hn::RebindToUnsigned<D32> du;
    const auto mx = hn::Max(hn::Max(r, g), b), mn = hn::Min(hn::Min(r, g), b);
    *l = hn::ShiftRight<1>(hn::Add(hn::Add(mx, mn), hn::Set(d, 1)));
    const auto gray = hn::Eq(mx, mn);
    const auto delta = hn::Sub(mx, mn);
    const auto g_lt_r = hn::Lt(g, r), r_lt_b = hn::Lt(r, b), g_lt_b = hn::Lt(g, b);
    const auto k170 = hn::Set(d, 170);
    // Picks the base in the same branch order as mcvBGRtoHSLPixel. When g < r, it is 170 if r < b
    // and 0 otherwise. When g is not below r, it is 170 if g < b and 85 otherwise.
    const auto base = hn::IfThenElse(g_lt_r, hn::IfThenElseZero(r_lt_b, k170),
                                     hn::IfThenElse(g_lt_b, k170, hn::Set(d, 85)));
    const auto g_r = hn::Sub(g, r);
    const auto n = hn::IfThenElse(g_lt_r, hn::IfThenElse(r_lt_b, g_r, hn::Sub(b, g)),
                                  hn::IfThenElse(g_lt_b, g_r, hn::Sub(r, b)));
    // Gray lanes have delta 0 and read entry 0; their hue is replaced by 170 below.
    const auto t_delta = hn::GatherIndex(d, kReciprocal32.data(), delta);
    const auto hue =
        hn::Sub(base, hn::ShiftRight<16>(hn::Mul(
                          t_delta, hn::Add(hn::Mul(n, hn::Set(d, 42)), hn::ShiftRight<1>(delta)))));
    *h = hn::IfThenElse(gray, k170, Clamp255(hue));

    const auto sum = hn::Add(mx, mn);
    // Uses the same index rule as the scalar pixel: above 127, l uses 510 - (mx + mn), which keeps
    // the gathered index at or below 255.
    auto den = hn::IfThenElse(hn::Gt(*l, hn::Set(d, 127)), hn::Sub(hn::Set(d, 510), sum), sum);
    den = hn::IfThenZeroElse(gray, den);  // gray: no lookup beyond the table
    const auto t_den = hn::GatherIndex(d, kReciprocal32.data(), den);
    // The product needs all 32 bits: take it unsigned.
    const auto num = hn::Add(hn::Mul(delta, hn::Set(d, 255)), hn::ShiftRight<1>(den));
    const auto sat = hn::ShiftRight<16>(hn::Mul(hn::BitCast(du, num), hn::BitCast(du, t_den)));
    *s = hn::IfThenZeroElse(gray, hn::Min(hn::BitCast(d, sat), hn::Set(d, 255)));
}

// Each step converts m pixels, where m is the 16-bit lane count. Channels sit in 16-bit lanes and
// are split into two 32-bit halves for Hsl, then narrowed back. Returns the first pixel not
// written.
int HslRowSimd(const HslRow& row) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::Rebind<uint16_t, decltype(d16)> du16;
    const hn::Half<decltype(d16)> dh16;
    const hn::Repartition<uint32_t, decltype(d16)> du32;
    const hn::Rebind<uint8_t, decltype(du32)> d8q;
    const D32 d32;
    const int m = static_cast<int>(hn::Lanes(d16));

    auto lower = [&](hn::Vec<decltype(d16)> v) {
        return hn::PromoteTo(d32, hn::LowerHalf(dh16, v));
    };
    auto upper = [&](hn::Vec<decltype(d16)> v) {
        return hn::PromoteTo(d32, hn::UpperHalf(dh16, v));
    };
    // Demotes both 32-bit halves to 16 bits and then to bytes; the values are already 0..255, so
    // saturation changes nothing.
    auto narrow = [&](V32 lo, V32 hi) {
        return hn::DemoteTo(d8, hn::Combine(d16, hn::DemoteTo(dh16, hi), hn::DemoteTo(dh16, lo)));
    };
    int x = 0;
    for (; x + m <= row.width; x += m) {
        hn::Vec<decltype(d16)> r, g, b;
        if (row.source == kHslFromBgr888) {
            hn::Vec<decltype(d8)> c0, c1, c2;
            // Splits the B, G, R byte triples into three channel vectors.
            hn::LoadInterleaved3(d8, row.src + 3 * x, c0, c1, c2);
            b = hn::PromoteTo(d16, c0), g = hn::PromoteTo(d16, c1), r = hn::PromoteTo(d16, c2);
        } else if (row.source == kHslFromI420) {
            // 14-bit YUV to RGB in 32-bit lanes, per half.
            const auto y = hn::PromoteTo(d16, hn::LoadU(d8, row.src + x));
            // The m pixels need m / 2 chroma bytes, one per 32-bit lane. OR-ing each lane with
            // itself shifted by 16 copies the byte into both 16-bit halves. After the cast, pixels
            // 2i and 2i + 1 share sample i, as x >> 1 does in HslRowScalar.
            const auto u32 = hn::PromoteTo(du32, hn::LoadU(d8q, row.u + x / 2));
            const auto v32 = hn::PromoteTo(du32, hn::LoadU(d8q, row.v + x / 2));
            const auto u = hn::BitCast(d16, hn::Or(u32, hn::ShiftLeft<16>(u32)));
            const auto v = hn::BitCast(d16, hn::Or(v32, hn::ShiftLeft<16>(v32)));
            V32 rr[2], gg[2], bb[2];
            for (int half = 0; half < 2; ++half) {
                // Shifting by 14 multiplies y by 16384, and k then adds the rounding half before
                // each shift back.
                const auto yy = hn::ShiftLeft<14>(half ? upper(y) : lower(y));
                const auto up = hn::Sub(half ? upper(u) : lower(u), hn::Set(d32, 128));
                const auto vp = hn::Sub(half ? upper(v) : lower(v), hn::Set(d32, 128));
                const auto k = hn::Add(yy, hn::Set(d32, 8192));
                bb[half] =
                    Clamp255(hn::ShiftRight<14>(hn::Add(k, hn::Mul(up, hn::Set(d32, 29049)))));
                gg[half] =
                    Clamp255(hn::ShiftRight<14>(hn::Sub(hn::Sub(k, hn::Mul(up, hn::Set(d32, 5636))),
                                                        hn::Mul(vp, hn::Set(d32, 11698)))));
                rr[half] =
                    Clamp255(hn::ShiftRight<14>(hn::Add(k, hn::Mul(vp, hn::Set(d32, 22987)))));
            }
            V32 h[2], s[2], l[2];
            for (int half = 0; half < 2; ++half)
                Hsl(rr[half], gg[half], bb[half], &h[half], &s[half], &l[half]);
            hn::StoreInterleaved3(narrow(h[0], h[1]), narrow(s[0], s[1]), narrow(l[0], l[1]), d8,
                                  row.dst + 3 * x);
            // This branch already holds 32-bit halves and stores its own output, so it skips the
            // shared conversion below.
            continue;
        } else {
            const auto w = hn::LoadU(du16, reinterpret_cast<const uint16_t*>(row.src + 2 * x));
            // Widens the fields with the same plain shifts as HslRowScalar.
            const auto hi = hn::BitCast(d16, hn::ShiftLeft<3>(hn::ShiftRight<11>(w)));
            const auto mid = hn::BitCast(
                d16, hn::ShiftLeft<2>(hn::And(hn::ShiftRight<5>(w), hn::Set(du16, 63))));
            const auto lo = hn::BitCast(d16, hn::ShiftLeft<3>(hn::And(w, hn::Set(du16, 31))));
            g = mid;
            // For kHslFromRHigh the top field is red and the low field blue; for kHslFromBHigh the
            // roles swap.
            r = row.source == kHslFromRHigh ? hi : lo;
            b = row.source == kHslFromRHigh ? lo : hi;
        }
        V32 h[2], s[2], l[2];
        Hsl(lower(r), lower(g), lower(b), &h[0], &s[0], &l[0]);
        Hsl(upper(r), upper(g), upper(b), &h[1], &s[1], &l[1]);
        hn::StoreInterleaved3(narrow(h[0], h[1]), narrow(s[0], s[1]), narrow(l[0], l[1]), d8,
                              row.dst + 3 * x);
    }
    return x;
}

#else

// Scalar and emulated targets do no vector work; 0 leaves the whole row to HslRowScalar.
int HslRowSimd(const HslRow&) {
    return 0;
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace mcv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mcv {

// HWY_EXPORT collects the per-target builds; HWY_DYNAMIC_DISPATCH calls the best one for the
// running CPU.
HWY_EXPORT(HslRowSimd);

int HslRowVector(const HslRow& row) {
    // With the vector path switched off, 0 makes ConvertHslRow run the whole row through the
    // scalar loop.
    if (!VectorPathEnabled()) return 0;
    return HWY_DYNAMIC_DISPATCH(HslRowSimd)(row);
}

}  // namespace mcv
#endif
