// Vector blocks of the RGB to YUV row kernels, compiled once per vector
// target. Samples are widened to 16-bit lanes, where every intermediate value
// of the transform fits, and narrowed with saturation, so the bytes equal
// those of the per-pixel kernels.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again once per target, so each target gets its own Row
// instances.
#define HWY_TARGET_INCLUDE "rgb_yuv_simd.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "pixel_math.h"
#include "rgb_yuv_rows.h"
#include "simd_control.h"

HWY_BEFORE_NAMESPACE();
namespace mcv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// Converts m pixels per iteration, where m is the number of 16-bit lanes, and returns the multiple
// of m done. On vector targets m is even, so the per-pixel tail starts on an even pixel as it
// requires.
template <size_t kBytes, int Set, int Kind>
int Row(const RgbToYuvRow& row, bool swap_rb) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::Repartition<int32_t, decltype(d16)> d32;
    const hn::Repartition<uint32_t, decltype(d16)> du32;
    const hn::Rebind<uint8_t, decltype(d32)> d8q;
    const int m = static_cast<int>(hn::Lanes(d16));

    const auto k128 = hn::Set(d16, 128);
    // Keeps the low 16-bit half of each 32-bit lane, which holds the even pixel's value.
    const auto lo16 = hn::Set(du32, 0xFFFFu);
    int x = 0;
    for (; x + m <= row.width; x += m) {
        hn::Vec<decltype(d8)> c0, c1, c2, c3;
        if (kBytes == 3) {
            hn::LoadInterleaved3(d8, row.src + 3 * x, c0, c1, c2);
        } else {
            hn::LoadInterleaved4(d8, row.src + 4 * x, c0, c1, c2, c3);
        }
        // For BGR layouts, channel 2 is red. The fourth byte of 4-byte pixels is loaded into c3
        // and never used.
        const auto r = hn::PromoteTo(d16, swap_rb ? c2 : c0);
        const auto g = hn::PromoteTo(d16, c1);
        const auto b = hn::PromoteTo(d16, swap_rb ? c0 : c2);
        // The weights 19 + 38 + 7 sum to 64, and the shift divides by 64, so gray (v, v, v) gives
        // luma v. The maximum, 255 * 64 = 16320, fits in int16.
        const auto y = hn::ShiftRight<6>(
            hn::Add(hn::Add(hn::Mul(r, hn::Set(d16, 19)), hn::Mul(g, hn::Set(d16, 38))),
                    hn::Mul(b, hn::Set(d16, 7))));
        // Packed kinds write luma later, interleaved with chroma, so it is not stored here.
        if (Kind != kRowPacked) hn::StoreU(hn::DemoteTo(d8, y), d8, row.y + x);
        if (Kind == kRowLumaOnly) continue;

        // These differences lie in -255 to 255. The largest product, 255 * 91 = 23205, stays below
        // the int16 limit.
        const auto by = hn::Sub(b, y), ry = hn::Sub(r, y);
        hn::Vec<decltype(d16)> u, v;
        if (Set == kChromaLpiBgra) {
            u = hn::Add(hn::ShiftRight<1>(by), k128);
            v = hn::Add(hn::ShiftRight<3>(hn::Mul(ry, hn::Set(d16, 7))), k128);
        } else {
            u = hn::Add(hn::ShiftRight<4>(hn::Mul(by, hn::Set(d16, 9))), k128);
            v = Set == kChromaLpiRgba
                    ? hn::Add(hn::ShiftRight<5>(hn::Mul(ry, hn::Set(d16, 23))), k128)
                    : hn::Add(hn::ShiftRight<7>(hn::Mul(ry, hn::Set(d16, 91))), k128);
        }
        // Full chroma stores m bytes into each plane at x.
        if (Kind == kRowPlanarFull) {
            hn::StoreU(hn::DemoteTo(d8, u), d8, row.c0 + x);
            hn::StoreU(hn::DemoteTo(d8, v), d8, row.c1 + x);
            continue;
        }
        if (Kind == kRowPlanarHalf) {
            // Even lanes, sign-extended to 32 bits, narrowed with saturation.
            const auto ue = hn::ShiftRight<16>(hn::ShiftLeft<16>(hn::BitCast(d32, u)));
            const auto ve = hn::ShiftRight<16>(hn::ShiftLeft<16>(hn::BitCast(d32, v)));
            // x is a multiple of m, so x / 2 is exact, and each plane gets m / 2 bytes.
            hn::StoreU(hn::DemoteTo(d8q, ue), d8q, row.c0 + x / 2);
            hn::StoreU(hn::DemoteTo(d8q, ve), d8q, row.c1 + x / 2);
            continue;
        }
        // The even pixel's chroma pair in each 32-bit lane: first, second.
        const auto first = row.v_first ? v : u;
        const auto second = row.v_first ? u : v;
        // Each 32-bit lane keeps first from the even lane in its low half and second from the even
        // lane in its high half, and the odd lane's chroma is dropped. For example, U u0, u1 and V
        // v0, v1 become u0, v0.
        const auto pairs = hn::BitCast(d16, hn::Or(hn::And(hn::BitCast(du32, first), lo16),
                                                   hn::ShiftLeft<16>(hn::BitCast(du32, second))));
        // DemoteTo saturates to 0 to 255.
        const auto c8 = hn::DemoteTo(d8, pairs);
        if (Kind == kRowSemi) {
            // Stores m bytes at c0 + x: the pair of each even pixel x lands at c0[x] and c0[x +
            // 1], as in the per-pixel kernel.
            hn::StoreU(c8, d8, row.c0 + x);
        } else {
            const auto y8 = hn::DemoteTo(d8, y);
            if (row.chroma_first) {
                // Writes 2 * m bytes starting at byte 2x: chroma then luma for chroma_first, luma
                // then chroma otherwise.
                hn::StoreInterleaved2(c8, y8, d8, row.y + 2 * x);
            } else {
                hn::StoreInterleaved2(y8, c8, d8, row.y + 2 * x);
            }
        }
    }
    return x;
}

template <size_t kBytes, int Set>
int RowKind(const RgbToYuvRow& row, bool swap_rb) {
    switch (row.kind) {
        case kRowLumaOnly:
            return Row<kBytes, Set, kRowLumaOnly>(row, swap_rb);
        case kRowSemi:
            return Row<kBytes, Set, kRowSemi>(row, swap_rb);
        case kRowPlanarHalf:
            return Row<kBytes, Set, kRowPlanarHalf>(row, swap_rb);
        case kRowPlanarFull:
            return Row<kBytes, Set, kRowPlanarFull>(row, swap_rb);
        case kRowPacked:
            return Row<kBytes, Set, kRowPacked>(row, swap_rb);
    }
    // Reached only for a kind outside the enum, which converts nothing.
    return 0;
}

template <size_t kBytes>
int RowSet(const RgbToYuvRow& row, bool swap_rb) {
    switch (row.chroma_set) {
        case kChromaLpiRgba:
            return RowKind<kBytes, kChromaLpiRgba>(row, swap_rb);
        case kChromaLpiBgra:
            return RowKind<kBytes, kChromaLpiBgra>(row, swap_rb);
        default:
            return RowKind<kBytes, kChromaStd>(row, swap_rb);
    }
}

int RgbToYuvRowSimd(const RgbToYuvRow& row) {
    // Only the BGR layouts swap red and blue, and only the two 3-byte layouts take the 3-byte
    // path. Any other value is read as 4-byte pixels.
    bool swap_rb = row.layout == kLayoutBGR888 || row.layout == kLayoutBGRA8888;
    if (row.layout == kLayoutRGB888 || row.layout == kLayoutBGR888) return RowSet<3>(row, swap_rb);
    return RowSet<4>(row, swap_rb);
}

#else  // no vector unit: the per-pixel kernels do everything

int RgbToYuvRowSimd(const RgbToYuvRow&) {
    return 0;
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace mcv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mcv {

HWY_EXPORT(RgbToYuvRowSimd);

// When the vector path is off, this returns 0 so the per-pixel kernel converts the whole row.
int RgbToYuvRowVector(const RgbToYuvRow& row) {
    if (!VectorPathEnabled()) return 0;
    return HWY_DYNAMIC_DISPATCH(RgbToYuvRowSimd)(row);
}

}  // namespace mcv
#endif
