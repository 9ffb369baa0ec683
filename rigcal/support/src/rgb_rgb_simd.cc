// Vector blocks of the RGB to RGB row kernels, compiled once per target.
#undef HWY_TARGET_INCLUDE
// foreach_target.h re-includes the file named here once per compiled target, so the code between
// HWY_BEFORE_NAMESPACE and HWY_AFTER_NAMESPACE is built for each one.
#define HWY_TARGET_INCLUDE "rgb_rgb_simd.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "rgb_rgb_rows.h"
#include "simd_control.h"

HWY_BEFORE_NAMESPACE();
namespace mcv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// Converts whole vectors of m pixels, where m is the number of 16-bit lanes, and returns the count
// done. That count is a multiple of m, and 0 when the width is below m. The caller finishes the
// row from there.
int Pack565(const RgbRepackRow& row) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const int m = static_cast<int>(hn::Lanes(d16));
    // Any layout other than kLayoutBGR888 is read as red in byte 0 with 3-byte pixels.
    const bool bgr = row.layout == kLayoutBGR888;
    const bool r_high = row.kind == kTo565RHigh;
    int x = 0;
    for (; x + m <= row.width; x += m) {
        hn::Vec<decltype(d8)> c0, c1, c2;
        hn::LoadInterleaved3(d8, row.src + 3 * x, c0, c1, c2);
        const auto r = hn::PromoteTo(d16, bgr ? c2 : c0);
        const auto g = hn::PromoteTo(d16, c1);
        const auto b = hn::PromoteTo(d16, bgr ? c0 : c2);
        // hi fills bits 11 to 15 and lo fills bits 0 to 4. For example, R 255, G 128, B 0 with
        // kTo565RHigh gives 31 << 11 | 32 << 5 = 0xFC00.
        const auto hi = r_high ? r : b, lo = r_high ? b : r;
        const auto word = hn::Or(hn::Or(hn::ShiftLeft<11>(hn::ShiftRight<3>(hi)),
                                        hn::ShiftLeft<5>(hn::ShiftRight<2>(g))),
                                 hn::ShiftRight<3>(lo));
        // Little-endian words: the low byte first, as the format stores them.
        hn::StoreU(hn::BitCast(hn::Repartition<uint8_t, decltype(d16)>(), word),
                   hn::Repartition<uint8_t, decltype(d16)>(), row.dst + 2 * x);
    }
    return x;
}

// Moves n pixels per iteration, where n is the number of full 8-bit lanes, and returns the
// multiple of n converted.
int MoveBytes(const RgbRepackRow& row) {
    const hn::ScalableTag<uint8_t> d8;
    const int n = static_cast<int>(hn::Lanes(d8));
    const bool bgr = row.layout == kLayoutBGR888;
    const auto opaque = hn::Set(d8, 255);
    int x = 0;
    for (; x + n <= row.width; x += n) {
        hn::Vec<decltype(d8)> c0, c1, c2, c3;
        switch (row.kind) {
            case kToArgb:
                hn::LoadInterleaved3(d8, row.src + 3 * x, c0, c1, c2);
                // Alpha 255 goes first. With a BGR source, channel 2 is red, so the output is
                // always 255, R, G, B.
                hn::StoreInterleaved4(opaque, bgr ? c2 : c0, c1, bgr ? c0 : c2, d8,
                                      row.dst + 4 * x);
                break;
            // Ignores row.layout: the source is read as four-byte pixels and the fourth byte, c3,
            // is dropped.
            case kRgbaToBgr:
                hn::LoadInterleaved4(d8, row.src + 4 * x, c0, c1, c2, c3);
                hn::StoreInterleaved3(c2, c1, c0, d8, row.dst + 3 * x);
                break;
            // kSwap3 lands here, since the 565 kinds never reach MoveBytes. It swaps channels 0
            // and 2 of each 3-byte pixel.
            default:
                hn::LoadInterleaved3(d8, row.src + 3 * x, c0, c1, c2);
                hn::StoreInterleaved3(c2, c1, c0, d8, row.dst + 3 * x);
                break;
        }
    }
    return x;
}

int RgbRepackRowSimd(const RgbRepackRow& row) {
    if (row.kind == kTo565RHigh || row.kind == kTo565BHigh) return Pack565(row);
    return MoveBytes(row);
}

#else

// Targets without a usable vector unit convert nothing, so the per-pixel kernel handles the whole
// row.
int RgbRepackRowSimd(const RgbRepackRow&) {
    return 0;
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace mcv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mcv {

HWY_EXPORT(RgbRepackRowSimd);

// Returns 0 when the vector path is switched off. Otherwise it returns the pixel count done by the
// best target the dispatch table picks.
int RgbRepackRowVector(const RgbRepackRow& row) {
    if (!VectorPathEnabled()) return 0;
    return HWY_DYNAMIC_DISPATCH(RgbRepackRowSimd)(row);
}

}  // namespace mcv
#endif
