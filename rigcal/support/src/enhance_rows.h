// Kernels of the skin-whitening and merge-weight operations.
#pragma once

#include <stdint.h>

namespace mcv {

// Skin-whitening luma of one row pair: the 2 x 2 blocks of columns [0, n)
// (n even). Vector part; returns n.
int SkinLumaRowPairVector(uint8_t* row0, uint8_t* row1, const uint8_t* mask0, const uint8_t* mask1,
                          const int32_t* curve, int width);

// One luma sample pulled towards curve[y] by the block weight w (0..255). The
// result is bits 8..15 of y * (256 - w) + w * curve[y], which 32-bit wrapping
// arithmetic gives exactly whatever the curve holds.
inline uint8_t SkinLuma(uint8_t y, uint32_t w, const int32_t* curve) {
    uint32_t sum = y * (256u - w) + w * static_cast<uint32_t>(curve[y]);
    return static_cast<uint8_t>(sum >> 8);
}

// Merge weights: indices [0, n) computed in single precision; returns n (a
// multiple of the vector length, at most `limit`).
int MergeWeightsVector(const int32_t* records, uint8_t* weights, int limit, float inverse);

// The record layout: 80 bytes, the accumulated value first.
constexpr int kMergeRecordInts = 80 / 4;

// Single-precision weight of one accumulated value.
inline uint8_t MergeWeightFloat(int32_t a, float inverse) {
    // Values at or below 256 give 0 on every path; this also keeps a - 256
    // from overflowing.
    if (a <= 256) return 0;
    float q = static_cast<float>(a - 256) * inverse;
    return static_cast<uint8_t>(q >= 255.0f ? 255 : static_cast<int>(q));
}

// Integer-division weight of one accumulated value.
inline uint8_t MergeWeightInt(int32_t a, int frames) {
    if (a <= 256) return 0;
    int q = (a - 256) / (frames - 1);
    return static_cast<uint8_t>(q > 255 ? 255 : q);
}

}  // namespace mcv
