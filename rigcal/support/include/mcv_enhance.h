// Image operations exported beside the converters: skin whitening by mask on
// an NV21-layout image, and the merge weight map.
#pragma once

#include <stdint.h>
#include <vendor_export.h>

#ifdef __cplusplus
extern "C" {
#endif

// Image record of the skin-whitening functions (not an McvImage). The chroma
// plane is not taken from the record: it starts at plane[0] + width * height
// and holds V, U pairs, one per 2 x 2 block, rows pitch[1] apart; the luma
// plane must be packed (pitch[0] == width). `format` is not read.
typedef struct SkinImageDesc {
    int32_t width;
    int32_t height;
    uint32_t format;
    int32_t pitch[4];
    uint8_t* plane[4];
} SkinImageDesc;

// Brightens each 2 x 2 luma block towards curve[Y] by the block's mean mask
// value and raises V (by at most 4) and U (by at most 9) of masked blocks in
// proportion to `strength`. An odd last row or column is left unchanged. The
// mask has the image's size with rows `mask_stride` bytes apart; `curve` holds
// 256 values. No pointer is tested; always returns 0.
VENDOR_EXPORT int _SkinWhitenByMask_YUV420_VUVU(SkinImageDesc* image, const uint8_t* mask,
                                                int mask_stride, const int32_t* curve,
                                                int strength);
// Vector form: the same bytes as _SkinWhitenByMask_YUV420_VUVU.
VENDOR_EXPORT int _SkinWhitenByMask_YUV420_VUVU_neon(SkinImageDesc* image, const uint8_t* mask,
                                                     int mask_stride, const int32_t* curve,
                                                     int strength);
// Per-pixel-pair form for the columns the vector form leaves to its tail: the
// reference arithmetic on columns 16 * floor(width / 16) .. width - 1 of every
// row pair; nothing else is touched.
VENDOR_EXPORT int _SkinWhitenByMask_YUV420_VUVU_ARMv7(SkinImageDesc* image, const uint8_t* mask,
                                                      int mask_stride, const int32_t* curve,
                                                      int strength);

// weights[t] = clamp((a_t - 256) / (frames - 1)) to 0..255, where a_t is the
// int32 at the start of the t-th 80-byte record. Indices below
// 8 * floor(count / 8) compute the quotient as float (a - 256) times the float
// 1 / (frames - 1), truncated; the others by integer division. Nothing is
// written when frames <= 1.
VENDOR_EXPORT void CalcMergeWeightMap_neon(const void* records, uint8_t* weights, int count,
                                           int frames);

#ifdef __cplusplus
}
#endif
