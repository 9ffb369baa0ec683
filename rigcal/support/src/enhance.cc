// Skin whitening by mask on an NV21-layout image, and the merge weight map.
#include <stddef.h>
#include <stdint.h>

#include "enhance_rows.h"
#include "mcv_enhance.h"

namespace mcv {
namespace {

// Chroma of one masked block. k is the block's strength factor; products are
// exact in 64 bits, and the caps keep the stored bytes in range.
void SkinChroma(uint8_t* vu, int64_t k) {
    const int v = vu[0], u = vu[1];
    if (v >= 129) {
        const int vp = v - 128;
        const int64_t dv = ((332 * vp) >> 8) - vp;
        int64_t e = (dv * k) >> 8;
        if (e < 0) e = 0;
        if (e > 4) e = 4;
        const int nv = v + static_cast<int>(e);
        vu[0] = static_cast<uint8_t>(nv > 255 ? 255 : nv);
    }
    if (u <= 127) {
        const int up = u - 128;
        const int64_t du = ((51 * up) >> 7) - up;
        int64_t g = (k * du) >> 8;
        if (g < 0) g = 0;
        if (g > 9) g = 9;
        vu[1] = static_cast<uint8_t>(u + g);
    }
}

struct RowPair {
    uint8_t* y0;
    uint8_t* y1;
    uint8_t* vu;
    const uint8_t* m0;
    const uint8_t* m1;
};

RowPair PairOf(SkinImageDesc* im, const uint8_t* mask, int stride, int i) {
    uint8_t* luma = im->plane[0];
    uint8_t* chroma = luma + static_cast<ptrdiff_t>(im->width) * im->height;
    RowPair p;
    p.y0 = luma + static_cast<ptrdiff_t>(2 * i) * im->pitch[0];
    p.y1 = p.y0 + im->pitch[0];
    p.vu = chroma + static_cast<ptrdiff_t>(i) * im->pitch[1];
    p.m0 = mask + static_cast<ptrdiff_t>(2 * i) * stride;
    p.m1 = p.m0 + stride;
    return p;
}

int BlockMask(const RowPair& p, int x) {
    return p.m0[x] + p.m0[x + 1] + p.m1[x] + p.m1[x + 1];
}

int64_t BlockStrength(int m, int strength) {
    return (static_cast<int64_t>(m) * strength) >> 10;
}

// The reference arithmetic on the blocks of columns [from, width & ~1) of
// every row pair; `luma_done` columns already carry their new luma.
void Whiten(SkinImageDesc* im, const uint8_t* mask, int stride, const int32_t* curve, int strength,
            int from, bool vector_luma) {
    const int pairs = im->height / 2, end = im->width / 2 * 2;
    for (int i = 0; i < pairs; ++i) {
        RowPair p = PairOf(im, mask, stride, i);
        int luma_from = from;
        if (vector_luma) {
            luma_from = SkinLumaRowPairVector(p.y0, p.y1, p.m0, p.m1, curve, end);
        }
        for (int x = from; x < end; x += 2) {
            const int m = BlockMask(p, x);
            if (x >= luma_from) {
                const uint32_t w = static_cast<uint32_t>(m >> 2);
                p.y0[x] = SkinLuma(p.y0[x], w, curve);
                p.y0[x + 1] = SkinLuma(p.y0[x + 1], w, curve);
                p.y1[x] = SkinLuma(p.y1[x], w, curve);
                p.y1[x + 1] = SkinLuma(p.y1[x + 1], w, curve);
            }
            SkinChroma(p.vu + x, BlockStrength(m, strength));
        }
    }
}

}  // namespace
}  // namespace mcv

using namespace mcv;

extern "C" {

int _SkinWhitenByMask_YUV420_VUVU(SkinImageDesc* image, const uint8_t* mask, int mask_stride,
                                  const int32_t* curve, int strength) {
    Whiten(image, mask, mask_stride, curve, strength, 0, false);
    return 0;
}

int _SkinWhitenByMask_YUV420_VUVU_neon(SkinImageDesc* image, const uint8_t* mask, int mask_stride,
                                       const int32_t* curve, int strength) {
    Whiten(image, mask, mask_stride, curve, strength, 0, true);
    return 0;
}

int _SkinWhitenByMask_YUV420_VUVU_ARMv7(SkinImageDesc* image, const uint8_t* mask, int mask_stride,
                                        const int32_t* curve, int strength) {
    Whiten(image, mask, mask_stride, curve, strength, 16 * (image->width / 16), false);
    return 0;
}

void CalcMergeWeightMap_neon(const void* records, uint8_t* weights, int count, int frames) {
    if (frames <= 1 || count <= 0) return;
    const auto* values = static_cast<const int32_t*>(records);
    const float inverse = 1.0f / static_cast<float>(frames - 1);
    // Whole groups of 8 indices go through single precision, whatever the
    // vector length; the rest through integer division.
    const int float_end = count / 8 * 8;
    int t = MergeWeightsVector(values, weights, float_end, inverse);
    for (; t < float_end; ++t) {
        weights[t] = MergeWeightFloat(values[t * kMergeRecordInts], inverse);
    }
    for (; t < count; ++t) weights[t] = MergeWeightInt(values[t * kMergeRecordInts], frames);
}

}  // extern "C"
