// Vector parts of the skin-whitening luma and of the merge weights, compiled
// once per target. Table and record reads are lane-by-lane gathers.
#undef HWY_TARGET_INCLUDE
// foreach_target.h re-includes the file named here once per enabled target, so it must name this
// file; each pass compiles the code below into that target's namespace.
#define HWY_TARGET_INCLUDE "enhance_simd.cc"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "enhance_rows.h"
#include "simd_control.h"

HWY_BEFORE_NAMESPACE();
namespace mcv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// Handles n columns per step, where n is the number of 32-bit lanes, and returns the first column
// it did not touch. The columns from there to width are left for the scalar SkinLuma.
int SkinLumaSimd(uint8_t* row0, uint8_t* row1, const uint8_t* mask0, const uint8_t* mask1,
                 const int32_t* curve, int width) {
    const hn::ScalableTag<int32_t> d32;
    // d64 views each pair of 32-bit lanes as one lane, so a pair holds the two columns of one 2 x
    // 2 block; pairs line up with blocks only when a step starts at an even column.
    const hn::Repartition<int64_t, decltype(d32)> d64;
    const hn::Rebind<uint8_t, decltype(d32)> d8;
    const int n = static_cast<int>(hn::Lanes(d32));
    const auto low32 = hn::Set(d64, 0xFFFFFFFFll);
    const auto k256 = hn::Set(d32, 256), byte = hn::Set(d32, 0xFF);
    int x = 0;
    for (; x + n <= width; x += n) {
        // Column sums of the two mask rows, then each block's sum in both lanes.
        const auto cols = hn::BitCast(d64, hn::Add(hn::PromoteTo(d32, hn::LoadU(d8, mask0 + x)),
                                                   hn::PromoteTo(d32, hn::LoadU(d8, mask1 + x))));
        // Adds the two halves of each pair, giving the block's four mask bytes summed, 0 to 1020.
        const auto block = hn::Add(hn::And(cols, low32), hn::ShiftRight<32>(cols));
        // Copies the block sum into both halves and divides by 4 to get the mean mask w in 0..255.
        // Masks 255, 255, 255, 0 sum to 765 and give w = 191, so keep = 65.
        const auto w = hn::ShiftRight<2>(hn::BitCast(d32, hn::Or(block, hn::ShiftLeft<32>(block))));
        const auto keep = hn::Sub(k256, w);
        for (uint8_t* row : {row0, row1}) {
            const auto y = hn::PromoteTo(d32, hn::LoadU(d8, row + x));
            // Wrapping 32-bit products: bits 8..15 of the sum are exact.
            const auto sum = hn::Add(hn::Mul(y, keep), hn::Mul(w, hn::GatherIndex(d32, curve, y)));
            // Masking to the low byte first leaves nothing for the saturating DemoteTo to change.
            hn::StoreU(hn::DemoteTo(d8, hn::And(hn::ShiftRight<8>(sum), byte)), d8, row + x);
        }
    }
    return x;
}

// Lane i reads the first int of record t + i, so the lanes hold the accumulated values of n
// consecutive records. Returns the first record not done.
int MergeSimd(const int32_t* records, uint8_t* weights, int limit, float inverse) {
    const hn::ScalableTag<int32_t> d32;
    const hn::Rebind<float, decltype(d32)> df;
    const hn::Rebind<uint8_t, decltype(d32)> d8;
    const int n = static_cast<int>(hn::Lanes(d32));
    const auto stride = hn::Mul(hn::Iota(d32, 0), hn::Set(d32, kMergeRecordInts));
    const auto k256 = hn::Set(d32, 256);
    const auto inv = hn::Set(df, inverse), top = hn::Set(df, 255.0f);
    int t = 0;
    for (; t + n <= limit; t += n) {
        // The base offset is taken in ptrdiff_t so that t * kMergeRecordInts cannot overflow int.
        const auto a =
            hn::GatherIndex(d32, records + static_cast<ptrdiff_t>(t) * kMergeRecordInts, stride);
        // max(a, 256) - 256 cannot overflow; values at or below 256 give 0.
        const auto q = hn::Mul(hn::ConvertTo(df, hn::Sub(hn::Max(a, k256), k256)), inv);
        // Clamping to 255 keeps ConvertTo in range, and ConvertTo truncates toward zero. With
        // inverse 0.5, a = 300 gives 22, while a = 1000 gives 372, stored as 255.
        hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(d32, hn::Min(q, top))), d8, weights + t);
    }
    return t;
}

#else

// Scalar and emulated targets do no vector work; returning 0 leaves every element to the scalar
// kernels.
int SkinLumaSimd(uint8_t*, uint8_t*, const uint8_t*, const uint8_t*, const int32_t*, int) {
    return 0;
}
int MergeSimd(const int32_t*, uint8_t*, int, float) {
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
HWY_EXPORT(SkinLumaSimd);
HWY_EXPORT(MergeSimd);

int SkinLumaRowPairVector(uint8_t* row0, uint8_t* row1, const uint8_t* mask0, const uint8_t* mask1,
                          const int32_t* curve, int width) {
    // With the vector path switched off, 0 means that no column was processed.
    if (!VectorPathEnabled()) return 0;
    return HWY_DYNAMIC_DISPATCH(SkinLumaSimd)(row0, row1, mask0, mask1, curve, width);
}

int MergeWeightsVector(const int32_t* records, uint8_t* weights, int limit, float inverse) {
    if (!VectorPathEnabled()) return 0;
    return HWY_DYNAMIC_DISPATCH(MergeSimd)(records, weights, limit, inverse);
}

}  // namespace mcv
#endif
