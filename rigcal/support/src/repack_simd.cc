// Vector blocks of the YUV repacking row kernels, compiled once per target:
// structure loads and stores of whole vectors.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "repack_simd.cc"
#include <algorithm>

#include <hwy/cache_control.h>
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "repack_rows.h"
#include "simd_control.h"

HWY_BEFORE_NAMESPACE();
namespace mcv {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

using D8 = hn::ScalableTag<uint8_t>;
using V8 = hn::Vec<D8>;

// Lane set `i` of a structure load of `step` channels.
V8 Pick(int i, V8 a, V8 b, V8 c, V8 d) {
    return i == 0 ? a : i == 1 ? b : i == 2 ? c : d;
}

int GatherSimd(uint8_t* dst, const uint8_t* base, int step, int offset, int n) {
    const D8 d8;
    const int m = static_cast<int>(hn::Lanes(d8));
    int k = 0;
    for (; k + m <= n; k += m) {
        V8 a = hn::Zero(d8), b = a, c = a, e = a;
        const uint8_t* p = base + k * step;
        if (step == 2) {
            hn::LoadInterleaved2(d8, p, a, b);
        } else if (step == 3) {
            hn::LoadInterleaved3(d8, p, a, b, c);
        } else {
            hn::LoadInterleaved4(d8, p, a, b, c, e);
        }
        hn::StoreU(Pick(offset, a, b, c, e), d8, dst + k);
    }
    return k;
}

int PairsSimd(uint8_t* dst, const uint8_t* base, int step, int first, int second, int pairs) {
    int k = 0;
    if (step == 6) {
        // Three 16-bit lanes per group of 6 bytes; byte j is the low or high
        // half of lane j / 2.
        const hn::ScalableTag<uint16_t> d16;
        const int m = static_cast<int>(hn::Lanes(d16));
        const auto low = hn::Set(d16, 0xFF);
        auto byte_of = [&](int j, hn::Vec<decltype(d16)> l0, hn::Vec<decltype(d16)> l1,
                           hn::Vec<decltype(d16)> l2) {
            const auto lane = j / 2 == 0 ? l0 : j / 2 == 1 ? l1 : l2;
            return j % 2 == 0 ? hn::And(lane, low) : hn::ShiftRight<8>(lane);
        };
        for (; k + m <= pairs; k += m) {
            hn::Vec<decltype(d16)> l0, l1, l2;
            hn::LoadInterleaved3(d16, reinterpret_cast<const uint16_t*>(base + 6 * k), l0, l1, l2);
            const auto out =
                hn::Or(byte_of(first, l0, l1, l2), hn::ShiftLeft<8>(byte_of(second, l0, l1, l2)));
            hn::StoreU(out, d16, reinterpret_cast<uint16_t*>(dst + 2 * k));
        }
        return k;
    }
    const D8 d8;
    const int m = static_cast<int>(hn::Lanes(d8));
    for (; k + m <= pairs; k += m) {
        V8 a = hn::Zero(d8), b = a, c = a, e = a;
        const uint8_t* p = base + k * step;
        if (step == 2) {
            hn::LoadInterleaved2(d8, p, a, b);
        } else {
            hn::LoadInterleaved4(d8, p, a, b, c, e);
        }
        hn::StoreInterleaved2(Pick(first, a, b, c, e), Pick(second, a, b, c, e), d8, dst + 2 * k);
    }
    return k;
}

// k-th sample of a plane sampled at every `step`-th byte (1 or 2).
V8 LoadSampled(const uint8_t* p, int step) {
    const D8 d8;
    if (step == 1) return hn::LoadU(d8, p);
    V8 even, odd;
    hn::LoadInterleaved2(d8, p, even, odd);
    return even;
}

int InterleaveSimd(uint8_t* dst, const uint8_t* a, const uint8_t* b, int step, int pairs) {
    const D8 d8;
    const int m = static_cast<int>(hn::Lanes(d8));
    int k = 0;
    for (; k + m <= pairs; k += m) {
        hn::StoreInterleaved2(LoadSampled(a + k * step, step), LoadSampled(b + k * step, step), d8,
                              dst + 2 * k);
    }
    return k;
}

int PackPlanesSimd(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v, int step,
                   int pairs) {
    const D8 d8;
    const int m = static_cast<int>(hn::Lanes(d8));
    int k = 0;
    for (; k + m <= pairs; k += m) {
        V8 y0, y1;
        hn::LoadInterleaved2(d8, y + 2 * k, y0, y1);
        hn::StoreInterleaved4(y0, LoadSampled(u + k * step, step), y1,
                              LoadSampled(v + k * step, step), d8, dst + 4 * k);
    }
    return k;
}

int PackPairsSimd(uint8_t* dst, const uint8_t* y, const uint8_t* c, bool v_first, int pairs) {
    const D8 d8;
    const int m = static_cast<int>(hn::Lanes(d8));
    int k = 0;
    for (; k + m <= pairs; k += m) {
        V8 y0, y1, c0, c1;
        hn::LoadInterleaved2(d8, y + 2 * k, y0, y1);
        hn::LoadInterleaved2(d8, c + 2 * k, c0, c1);
        hn::StoreInterleaved4(y0, v_first ? c1 : c0, y1, v_first ? c0 : c1, d8, dst + 4 * k);
    }
    return k;
}

// Byte order within each 16-byte block of a YUYV row (four pixel pairs):
// the chroma pairs first, in the order the destination wants, then the luma.
alignas(16) constexpr uint8_t kSplitVu[16] = {3, 1, 7, 5, 11, 9, 15, 13, 0, 2, 4, 6, 8, 10, 12, 14};
alignas(16) constexpr uint8_t kSplitUv[16] = {1, 3, 5, 7, 9, 11, 13, 15, 0, 2, 4, 6, 8, 10, 12, 14};

// How far ahead of its loads the YUYV split prefetches the source.
constexpr int kSplitPrefetchBytes = 4096;

// The YUYV split works in blocks of at most 32 pixels, even where vectors are
// wider: it is bound by memory traffic, and on AVX-512 the 64-byte blocks ran
// slower than 32-byte ones at 1080p and 12 MP.
using SplitD8 = hn::CappedTag<uint8_t, 32>;

// The even pixels (end of them, at least one block) of one YUYV row; c is
// null on odd rows.
HWY_INLINE void SplitRowSimd(hn::Vec<SplitD8> order, uint8_t* y, uint8_t* c, const uint8_t* src,
                             int end) {
    const SplitD8 d8;
    const hn::Repartition<uint64_t, SplitD8> d64;
    const int m = static_cast<int>(hn::Lanes(d8));
    // One shuffle per block leaves chroma in the even 64-bit lanes and luma
    // in the odd ones; gathering those lanes across two vectors gives each
    // plane in pixel order. A pixel written twice gets the same bytes.
    auto block = [&](int x) {
        // The split does too little per byte to hide memory latency: the
        // source is asked for 4 KB ahead of the loads (measured at 12 MP:
        // about 20% faster than 1 KB ahead, 25% faster than none).
        for (int b = 0; b < 2 * m; b += 64) hwy::Prefetch(src + 2 * x + kSplitPrefetchBytes + b);
        const auto lo = hn::BitCast(d64, hn::TableLookupBytes(hn::LoadU(d8, src + 2 * x), order));
        const auto hi =
            hn::BitCast(d64, hn::TableLookupBytes(hn::LoadU(d8, src + 2 * x + m), order));
        hn::StoreU(hn::BitCast(d8, hn::ConcatOdd(d64, hi, lo)), d8, y + x);
        if (c != nullptr) hn::StoreU(hn::BitCast(d8, hn::ConcatEven(d64, hi, lo)), d8, c + x);
    };
    // A store that straddles two cache lines costs both lines: after one
    // unaligned head block the luma stores start at a multiple of the block
    // size (an even pixel, so that chroma pairs stay whole), which in the
    // usual layouts aligns the chroma stores too. Measured about 10% faster
    // at 1080p and 12 MP, where the rows start 16 bytes past a cache line.
    block(0);
    const int first = static_cast<int>((0 - reinterpret_cast<uintptr_t>(y)) & (m - 1)) & ~1;
    for (int x = first > 0 ? first : m; x < end; x += m) {
        x = std::min(x, end - m);  // the last block overlaps the one before
        block(x);
    }
}

// Every row in one call: a dispatch and the set-up per row cost about 5% at
// 1080p. An odd last pixel is left to the per-pixel path.
int SplitRowsSimd(const YuyvSplit& p, bool v_first, int count, int rows) {
    const SplitD8 d8;
    const int end = count & ~1;
    if (end < static_cast<int>(hn::Lanes(d8))) return 0;
    const auto order = hn::LoadDup128(d8, v_first ? kSplitVu : kSplitUv);
    for (int r = 0; r < rows; ++r) {
        uint8_t* c = (r & 1) == 0 ? p.c + (r / 2) * p.c_pitch : nullptr;
        SplitRowSimd(order, p.y + r * p.y_pitch, c, p.src + r * p.src_pitch, end);
    }
    return end;
}

int YuvSimd(uint8_t* dst, const uint8_t* y, const uint8_t* c, bool v_first, int count) {
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> dh;  // one byte per pixel pair
    const hn::Repartition<uint8_t, decltype(d16)> d8;
    const int m = static_cast<int>(hn::Lanes(d8));
    // Each pair's sample in both bytes of a 16-bit lane: one per pixel.
    auto twice = [&](hn::Vec<decltype(dh)> s) {
        const auto w = hn::PromoteTo(d16, s);
        return hn::BitCast(d8, hn::Or(w, hn::ShiftLeft<8>(w)));
    };
    int x = 0;
    for (; x + m <= count; x += m) {
        hn::Vec<decltype(dh)> c0, c1;
        hn::LoadInterleaved2(dh, c + x, c0, c1);
        const auto u = twice(v_first ? c1 : c0), v = twice(v_first ? c0 : c1);
        hn::StoreInterleaved3(hn::LoadU(d8, y + x), u, v, d8, dst + 3 * x);
    }
    return x;
}

#else

int GatherSimd(uint8_t*, const uint8_t*, int, int, int) {
    return 0;
}
int PairsSimd(uint8_t*, const uint8_t*, int, int, int, int) {
    return 0;
}
int InterleaveSimd(uint8_t*, const uint8_t*, const uint8_t*, int, int) {
    return 0;
}
int PackPlanesSimd(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int, int) {
    return 0;
}
int PackPairsSimd(uint8_t*, const uint8_t*, const uint8_t*, bool, int) {
    return 0;
}
int SplitRowsSimd(const YuyvSplit&, bool, int, int) {
    return 0;
}
int YuvSimd(uint8_t*, const uint8_t*, const uint8_t*, bool, int) {
    return 0;
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace mcv
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace mcv {

HWY_EXPORT(GatherSimd);
HWY_EXPORT(PairsSimd);
HWY_EXPORT(InterleaveSimd);
HWY_EXPORT(PackPlanesSimd);
HWY_EXPORT(PackPairsSimd);
HWY_EXPORT(SplitRowsSimd);
HWY_EXPORT(YuvSimd);

int RepackVector::Gather(uint8_t* dst, const uint8_t* base, int step, int offset, int n) {
    return VectorPathEnabled() ? HWY_DYNAMIC_DISPATCH(GatherSimd)(dst, base, step, offset, n) : 0;
}
int RepackVector::Pairs(uint8_t* dst, const uint8_t* base, int step, int first, int second,
                        int pairs) {
    return VectorPathEnabled()
               ? HWY_DYNAMIC_DISPATCH(PairsSimd)(dst, base, step, first, second, pairs)
               : 0;
}
int RepackVector::Interleave(uint8_t* dst, const uint8_t* a, const uint8_t* b, int step,
                             int pairs) {
    return VectorPathEnabled() ? HWY_DYNAMIC_DISPATCH(InterleaveSimd)(dst, a, b, step, pairs) : 0;
}
int RepackVector::PackPlanes(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                             int step, int pairs) {
    return VectorPathEnabled() ? HWY_DYNAMIC_DISPATCH(PackPlanesSimd)(dst, y, u, v, step, pairs)
                               : 0;
}
int RepackVector::PackPairs(uint8_t* dst, const uint8_t* y, const uint8_t* c, bool v_first,
                            int pairs) {
    return VectorPathEnabled() ? HWY_DYNAMIC_DISPATCH(PackPairsSimd)(dst, y, c, v_first, pairs) : 0;
}
int RepackVector::SplitRows(const YuyvSplit& planes, bool v_first, int count, int rows) {
    return VectorPathEnabled() ? HWY_DYNAMIC_DISPATCH(SplitRowsSimd)(planes, v_first, count, rows)
                               : 0;
}
int RepackVector::Yuv(uint8_t* dst, const uint8_t* y, const uint8_t* c, bool v_first, int count) {
    return VectorPathEnabled() ? HWY_DYNAMIC_DISPATCH(YuvSimd)(dst, y, c, v_first, count) : 0;
}

}  // namespace mcv
#endif
