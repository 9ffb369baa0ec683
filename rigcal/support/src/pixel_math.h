// Per-pixel colour arithmetic shared by the scalar row kernels. Integer only:
// >> is an arithmetic shift, stored samples are clamped to 0..255.
#pragma once

#include <stdint.h>

namespace mcv {

inline uint8_t Clamp255(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// ---- RGB to YUV ----
inline int LumaOf(int r, int g, int b) {
    return (19 * r + 38 * g + 7 * b) >> 6;
}

// Chroma constant sets: the standard one, and the two of the LPI422H
// destinations (from RGBA8888 and from BGRA8888).
enum ChromaSet : int { kChromaStd, kChromaLpiRgba, kChromaLpiBgra };

template <int Set>
inline uint8_t ChromaU(int b, int y) {
    if (Set == kChromaLpiBgra) return Clamp255(((b - y) >> 1) + 128);
    return Clamp255(((9 * (b - y)) >> 4) + 128);  // 18/32 of the RGBA set is 9/16
}

template <int Set>
inline uint8_t ChromaV(int r, int y) {
    if (Set == kChromaLpiRgba) return Clamp255(((23 * (r - y)) >> 5) + 128);
    if (Set == kChromaLpiBgra) return Clamp255(((7 * (r - y)) >> 3) + 128);
    return Clamp255(((91 * (r - y)) >> 7) + 128);
}

// ---- YUV to RGB ----
struct Rgb {
    uint8_t r, g, b;
};

// Coefficient steps of 1/32; the two G terms are shifted separately.
inline Rgb YuvToRgb(int y, int u, int v) {
    int up = u - 128, vp = v - 128;
    return Rgb{Clamp255(y + ((45 * vp) >> 5)), Clamp255(y - (((23 * vp) >> 5) + ((11 * up) >> 5))),
               Clamp255(y + ((57 * up) >> 5))};
}

// The rounded form, used by NV21 to BGR888 only.
inline Rgb YuvToRgbRounded(int y, int u, int v) {
    int up = u - 128, vp = v - 128;
    return Rgb{Clamp255((32 * y + 45 * vp + 16) >> 5),
               Clamp255((32 * y - (11 * up + 23 * vp) + 16) >> 5),
               Clamp255((32 * y + 57 * up + 16) >> 5)};
}

}  // namespace mcv
