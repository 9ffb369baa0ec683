// Row kernels of the HSL converters: RGB to HSL888 (H, S, L bytes; red 0,
// green 85, blue 170) with divisions replaced by a table of 16-bit
// reciprocals.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>

namespace mcv {

// T[n] = min(65535, floor(65536 / n)) for n = 1..255, T[0] = 65535.
extern const std::array<uint16_t, 256> kReciprocal;
// The same values as 32-bit lanes for the vector lookups.
extern const std::array<int32_t, 256> kReciprocal32;

// One pixel of the shared RGB to HSL algorithm.
void mcvBGRtoHSLPixel(int b, int g, int r, uint8_t* hsl);

// The 14-bit fixed-point YUV to RGB step of the I420 source.
void I420PixelToRgb(int y, int u, int v, int* r, int* g, int* b);

enum HslSource : uint8_t {
    kHslFromBgr888,  // B, G, R bytes
    kHslFromRHigh,   // 16-bit words, R in bits 15-11, B in bits 4-0
    kHslFromBHigh,   // 16-bit words, B in bits 15-11, R in bits 4-0
    kHslFromI420,    // luma row, U and V rows sampled at x >> 1
};

struct HslRow {
    const uint8_t* src;  // BGR888 bytes, 565 words, or the luma row
    const uint8_t* u;
    const uint8_t* v;
    uint8_t* dst;
    int width;
    HslSource source;
};

void ConvertHslRow(const HslRow& row);
int HslRowVector(const HslRow& row);
void HslRowScalar(const HslRow& row, int from);

}  // namespace mcv
