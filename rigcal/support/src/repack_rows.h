// Row kernels of the YUV layout repacking converters: byte gathers,
// interleaves and packs, no arithmetic. Each runs vector blocks first and
// finishes per byte.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace mcv {

// dst[k] = base[k * step + offset] for k < n; step 2, 3 or 4.
void GatherBytes(uint8_t* dst, const uint8_t* base, int step, int offset, int n);

// dst[2k] = base[k * step + first], dst[2k + 1] = base[k * step + second] for
// k < pairs; step 2, 4 or 6, and every group of `step` bytes complete. dst
// may be base (in place) when step is 2.
void PairsFromGroups(uint8_t* dst, const uint8_t* base, int step, int first, int second, int pairs);

// dst[2k] = a[k * step], dst[2k + 1] = b[k * step] for k < pairs; step 1 or 2.
void InterleavePlanes(uint8_t* dst, const uint8_t* a, const uint8_t* b, int step, int pairs);

// A YUYV row of `count` pixels from a luma row and chroma planes sampled at
// u[k * step], v[k * step] for pixel pair k. With an odd count the last pair
// has one pixel, whose luma fills both luma slots.
void PackYuyvFromPlanes(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                        int step, int count);

// The same from a row of chroma pairs (V, U when v_first, else U, V).
void PackYuyvFromPairs(uint8_t* dst, const uint8_t* y, const uint8_t* c, bool v_first, int count);

// A packed YUV row (Y, U, V per pixel) of `count` pixels; pixel x takes chroma
// pair x >> 1 of the pair row.
void YuvFromPairs(uint8_t* dst, const uint8_t* y, const uint8_t* c, bool v_first, int count);

// A YUYV image and the NV21 / NV12 planes it splits into: row r of each
// starts at its pointer plus r times its pitch; chroma row r / 2 takes the
// chroma of source row r for even r.
struct YuyvSplit {
    const uint8_t* src;
    ptrdiff_t src_pitch;
    uint8_t* y;
    ptrdiff_t y_pitch;
    uint8_t* c;
    ptrdiff_t c_pitch;
};

// `rows` YUYV rows of `count` pixels split in one pass each: luma to the y
// rows and, from the even rows, each pair's chroma to the c rows (V, U when
// v_first, else U, V).
void SplitYuyvRows(const YuyvSplit& planes, bool v_first, int count, int rows);

// Vector parts: each converts a prefix and returns how many units (bytes,
// pairs or pixels as the function counts them) it did; 0 without a vector unit.
struct RepackVector {
    static int Gather(uint8_t* dst, const uint8_t* base, int step, int offset, int n);
    static int Pairs(uint8_t* dst, const uint8_t* base, int step, int first, int second, int pairs);
    static int Interleave(uint8_t* dst, const uint8_t* a, const uint8_t* b, int step, int pairs);
    // Pixel pairs done.
    static int PackPlanes(uint8_t* dst, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                          int step, int pairs);
    static int PackPairs(uint8_t* dst, const uint8_t* y, const uint8_t* c, bool v_first, int pairs);
    // Pixels done in every row (even).
    static int SplitRows(const YuyvSplit& planes, bool v_first, int count, int rows);
    static int Yuv(uint8_t* dst, const uint8_t* y, const uint8_t* c, bool v_first, int count);
};

}  // namespace mcv
