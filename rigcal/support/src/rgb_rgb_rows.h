// Row kernels of the RGB to RGB converters: byte moves and 565 packing.
#pragma once

#include <stdint.h>

#include "rgb_yuv_rows.h"

namespace mcv {

enum RgbRepack : uint8_t {
    kTo565RHigh,  // word (R >> 3) << 11 | (G >> 2) << 5 | B >> 3, little-endian
    kTo565BHigh,  // word (B >> 3) << 11 | (G >> 2) << 5 | R >> 3
    kToArgb,      // 255, R, G, B
    kRgbaToBgr,   // B, G, R from R, G, B, A
    kSwap3,       // bytes 0 and 2 of every 3-byte pixel exchanged
};

struct RgbRepackRow {
    const uint8_t* src;
    uint8_t* dst;
    int width;
    RgbLayout layout;  // source layout for the 565 and ARGB kinds
    RgbRepack kind;
};

void ConvertRgbRepackRow(const RgbRepackRow& row);
int RgbRepackRowVector(const RgbRepackRow& row);
void RgbRepackRowScalar(const RgbRepackRow& row, int from);

}  // namespace mcv
