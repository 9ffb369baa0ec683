// Row kernels of the RGB to YUV converters. One call converts one source row
// into its luma bytes and, depending on `kind`, the chroma of its even pixels
// (semi-planar or planar 4:2:x), of every pixel (4:4:4) or a packed 4:2:2 row.
#pragma once

#include <stdint.h>

namespace mcv {

enum RgbLayout : uint8_t { kLayoutRGB888, kLayoutBGR888, kLayoutRGBA8888, kLayoutBGRA8888 };

enum YuvRowKind : uint8_t {
    kRowLumaOnly,    // y
    kRowSemi,        // y; chroma pair of each even pixel x at c0[x], c0[x + 1]
    kRowPlanarHalf,  // y; U of each even pixel x at c0[x / 2], V at c1[x / 2]
    kRowPlanarFull,  // y; U at c0[x], V at c1[x] for every pixel
    kRowPacked,      // y holds the packed 4:2:2 row, 4 bytes per pixel pair
};

struct RgbToYuvRow {
    const uint8_t* src;
    uint8_t* y;
    uint8_t* c0;
    uint8_t* c1;
    int width;
    RgbLayout layout;
    uint8_t chroma_set;  // a ChromaSet
    YuvRowKind kind;
    bool v_first;       // semi and packed: V before U
    bool chroma_first;  // packed: each chroma byte before its luma byte (UYVY, VYUY)
};

// Converts the whole row: vector blocks first, then the per-pixel tail.
void ConvertRgbToYuvRow(const RgbToYuvRow& row);

// Vector part: converts pixels [0, n) and returns n, an even number (0 when
// the vector path is off or the row is shorter than one block).
int RgbToYuvRowVector(const RgbToYuvRow& row);

// Per-pixel part: converts pixels [from, width); `from` is even.
void RgbToYuvRowScalar(const RgbToYuvRow& row, int from);

}  // namespace mcv
