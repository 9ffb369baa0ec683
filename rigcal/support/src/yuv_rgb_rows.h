// Row kernels of the YUV to RGB converters. One call converts `count` pixels
// of one row; pixel x takes the chroma of its pair, x >> 1.
#pragma once

#include <stdint.h>

#include "rgb_yuv_rows.h"

namespace mcv {

enum ChromaSource : uint8_t {
    kChromaPairs,   // c0 holds chroma pairs (NV21 / NV12 / LPI422H rows)
    kChromaPlanes,  // c0 holds U, c1 holds V, one sample per pixel pair
    kChromaPacked,  // y is a YUYV row: Y0, U, Y1, V per pixel pair
};

struct YuvToRgbRow {
    const uint8_t* y;
    const uint8_t* c0;
    const uint8_t* c1;
    uint8_t* dst;
    int count;
    ChromaSource source;
    bool v_first;  // pairs: V before U
    RgbLayout layout;
    bool rounded;  // the rounded transform (NV21 to BGR888)
    uint8_t alpha;
};

void ConvertYuvToRgbRow(const YuvToRgbRow& row);
int YuvToRgbRowVector(const YuvToRgbRow& row);             // pixels [0, n), n even
void YuvToRgbRowScalar(const YuvToRgbRow& row, int from);  // pixels [from, count)

}  // namespace mcv
