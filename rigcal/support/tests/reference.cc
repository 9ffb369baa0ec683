/*
 * Per-pixel reference for the conversion tests, built from format tables and integer formulas. The
 * accessors turn a pixel coordinate into a byte address through each McvImage plane and pitch: At
 * gives the raw address, BytesOf and PackedOf give offsets inside a pixel, and ChromaBytes and
 * LumaByte place the Y, U and V bytes. The image loops walk the destination pixels. They write
 * luma for every pixel and write chroma only at the top-left pixel of each BlockSize block, so
 * each block is set once. The colour formulas use FloorDiv, so negative sums round down. Nothing
 * is shared between calls.
 */
#include "reference.h"

#include <stddef.h>

namespace ref {

namespace {

// The row offset is computed in ptrdiff_t, so a large row times pitch is not limited to int.
uint8_t* At(const McvImage& im, int k, int x_bytes, int row) {
    return im.plane[k] + static_cast<ptrdiff_t>(row) * im.pitch[k] + x_bytes;
}

// Byte offsets of R, G, B, A inside a 3- or 4-byte pixel (-1: absent).
struct RgbBytes {
    int r, g, b, a, size;
};

// Any format not listed falls through to the 2-byte 565 layout, where ReadRgb and WriteRgb ignore
// the offsets and unpack the word themselves.
RgbBytes BytesOf(uint32_t f) {
    switch (f) {
        case MCV_PIXEL_FORMAT_RGB888:
            return {0, 1, 2, -1, 3};
        case MCV_PIXEL_FORMAT_BGR888:
            return {2, 1, 0, -1, 3};
        case MCV_PIXEL_FORMAT_RGBA8888:
            return {0, 1, 2, 3, 4};
        case MCV_PIXEL_FORMAT_BGRA8888:
            return {2, 1, 0, 3, 4};
        case MCV_PIXEL_FORMAT_ARGB8888:
            return {1, 2, 3, 0, 4};
    }
    return {0, 0, 0, -1, 2};  // 565 words
}

// Positions inside a 4-byte packed 4:2:2 pair: Y0, Y1, U, V.
struct PackedBytes {
    int y0, y1, u, v;
};

// Any packed 4:2:2 format other than the three named is read as VYUY.
PackedBytes PackedOf(uint32_t f) {
    switch (f) {
        case MCV_PIXEL_FORMAT_YUYV:
            return {0, 2, 1, 3};
        case MCV_PIXEL_FORMAT_YVYU:
            return {0, 2, 3, 1};
        case MCV_PIXEL_FORMAT_UYVY:
            return {1, 3, 0, 2};
        default:
            return {1, 3, 2, 0};  // VYUY
    }
}

// Where the U and V of the block holding pixel (x, y) live.
void ChromaBytes(const McvImage& im, int x, int y, uint8_t** u, uint8_t** v) {
    // Every pixel of one chroma block resolves to the same two bytes. For example, NV12 pixel (5,
    // 3) maps to plane 1, row 1, bytes 4 (U) and 5 (V). YV12, YV24 and NV21 swap the U and V
    // positions relative to their I420, I444 and NV12 counterparts.
    switch (im.format) {
        case MCV_PIXEL_FORMAT_YUV:
            *u = At(im, 0, 3 * x + 1, y), *v = At(im, 0, 3 * x + 2, y);
            return;
        case MCV_PIXEL_FORMAT_I420:
            *u = At(im, 1, x / 2, y / 2), *v = At(im, 2, x / 2, y / 2);
            return;
        case MCV_PIXEL_FORMAT_YV12:
            *v = At(im, 1, x / 2, y / 2), *u = At(im, 2, x / 2, y / 2);
            return;
        case MCV_PIXEL_FORMAT_I422V:
            *u = At(im, 1, x, y / 2), *v = At(im, 2, x, y / 2);
            return;
        case MCV_PIXEL_FORMAT_I422H:
            *u = At(im, 1, x / 2, y), *v = At(im, 2, x / 2, y);
            return;
        case MCV_PIXEL_FORMAT_I444:
            *u = At(im, 1, x, y), *v = At(im, 2, x, y);
            return;
        case MCV_PIXEL_FORMAT_YV24:
            *v = At(im, 1, x, y), *u = At(im, 2, x, y);
            return;
        case MCV_PIXEL_FORMAT_NV12:
            *u = At(im, 1, 2 * (x / 2), y / 2), *v = At(im, 1, 2 * (x / 2) + 1, y / 2);
            return;
        case MCV_PIXEL_FORMAT_NV21:
            *v = At(im, 1, 2 * (x / 2), y / 2), *u = At(im, 1, 2 * (x / 2) + 1, y / 2);
            return;
        case MCV_PIXEL_FORMAT_LPI422H:
            *u = At(im, 1, 2 * (x / 2), y), *v = At(im, 1, 2 * (x / 2) + 1, y);
            return;
        default: {  // packed 4:2:2
            PackedBytes p = PackedOf(im.format);
            *u = At(im, 0, 4 * (x / 2) + p.u, y), *v = At(im, 0, 4 * (x / 2) + p.v, y);
            return;
        }
    }
}

// In a packed row each 4-byte group holds two pixels. YUYV x = 3 is group 1, second luma, so the
// offset is 4 + 2 = 6.
uint8_t* LumaByte(const McvImage& im, int x, int y) {
    if (im.format == MCV_PIXEL_FORMAT_YUV) return At(im, 0, 3 * x, y);
    if (IsPacked422(im.format)) {
        PackedBytes p = PackedOf(im.format);
        return At(im, 0, 4 * (x / 2) + (x % 2 ? p.y1 : p.y0), y);
    }
    return At(im, 0, x, y);
}

}  // namespace

bool IsPacked422(uint32_t f) {
    return (f >> 8) == 0x5;
}

void BlockSize(uint32_t f, int* bw, int* bh) {
    switch (f) {
        case MCV_PIXEL_FORMAT_I420:
        case MCV_PIXEL_FORMAT_YV12:
        case MCV_PIXEL_FORMAT_NV12:
        case MCV_PIXEL_FORMAT_NV21:
            *bw = 2, *bh = 2;
            return;
        case MCV_PIXEL_FORMAT_I422V:
            *bw = 1, *bh = 2;
            return;
        case MCV_PIXEL_FORMAT_YUV:
        case MCV_PIXEL_FORMAT_I444:
        case MCV_PIXEL_FORMAT_YV24:
            *bw = 1, *bh = 1;
            return;
        default:
            *bw = 2, *bh = 1;
            return;  // I422H, LPI422H, packed 4:2:2
    }
}

Rgb ReadRgb(const McvImage& im, int x, int y) {
    RgbBytes b = BytesOf(im.format);
    const uint8_t* p = At(im, 0, b.size * x, y);
    // The word is little-endian. RGB565 keeps red in bits 15-11, and the other 565 layout keeps
    // blue there. The expansion is a plain shift, so a 5-bit 31 reads back as 248, not 255.
    if (b.size == 2) {
        int w = p[0] | p[1] << 8;
        int hi = (w >> 11) & 31, g = (w >> 5) & 63, lo = w & 31;
        if (im.format == MCV_PIXEL_FORMAT_RGB565) return {hi << 3, g << 2, lo << 3};
        return {lo << 3, g << 2, hi << 3};
    }
    return {p[b.r], p[b.g], p[b.b]};
}

void WriteRgb(const McvImage& im, int x, int y, Rgb c, int alpha) {
    RgbBytes b = BytesOf(im.format);
    uint8_t* p = At(im, 0, b.size * x, y);
    if (b.size == 2) {
        int hi = im.format == MCV_PIXEL_FORMAT_RGB565 ? c.r : c.b;
        int lo = im.format == MCV_PIXEL_FORMAT_RGB565 ? c.b : c.r;
        // The write truncates: 255 packs as 31 and 7 packs as 0.
        int w = (hi >> 3) << 11 | (c.g >> 2) << 5 | (lo >> 3);
        p[0] = static_cast<uint8_t>(w & 0xFF);
        p[1] = static_cast<uint8_t>(w >> 8);
        return;
    }
    p[b.r] = static_cast<uint8_t>(c.r);
    p[b.g] = static_cast<uint8_t>(c.g);
    p[b.b] = static_cast<uint8_t>(c.b);
    // Alpha is written only for layouts with an alpha byte; 3-byte pixels ignore the argument.
    if (b.a >= 0) p[b.a] = static_cast<uint8_t>(alpha);
}

int LumaAt(const McvImage& im, int x, int y) {
    return *LumaByte(im, x, y);
}

void ChromaAt(const McvImage& im, int x, int y, int* u, int* v) {
    uint8_t *pu = nullptr, *pv = nullptr;
    ChromaBytes(im, x, y, &pu, &pv);
    *u = *pu, *v = *pv;
}

void SetLuma(const McvImage& im, int x, int y, int value) {
    *LumaByte(im, x, y) = static_cast<uint8_t>(value);
}

void SetChroma(const McvImage& im, int x, int y, int u, int v) {
    uint8_t *pu = nullptr, *pv = nullptr;
    ChromaBytes(im, x, y, &pu, &pv);
    *pu = static_cast<uint8_t>(u);
    *pv = static_cast<uint8_t>(v);
}

int Clamp(int v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Floor division by a power of two, spelled out so that it does not lean on
// the compiler's shift of negative numbers.
static int FloorDiv(int a, int d) {
    // C division truncates toward zero, so -7 / 2 gives -3. This gives -(7 + 1) / 2 = -4.
    return a >= 0 ? a / d : -((-a + d - 1) / d);
}

void RgbToYuv(Rgb c, ChromaConsts k, int* y, int* u, int* v) {
    *y = FloorDiv(19 * c.r + 38 * c.g + 7 * c.b, 64);
    switch (k) {
        case ChromaConsts::kStandard:
            *u = Clamp(FloorDiv(9 * (c.b - *y), 16) + 128);
            *v = Clamp(FloorDiv(91 * (c.r - *y), 128) + 128);
            break;
        case ChromaConsts::kLpiOfRgba:
            *u = Clamp(FloorDiv(18 * (c.b - *y), 32) + 128);
            *v = Clamp(FloorDiv(23 * (c.r - *y), 32) + 128);
            break;
        case ChromaConsts::kLpiOfBgra:
            *u = Clamp(FloorDiv(c.b - *y, 2) + 128);
            *v = Clamp(FloorDiv(7 * (c.r - *y), 8) + 128);
            break;
    }
}

// Each coefficient term is floored on its own. YuvToRgbRounded instead sums first and adds 16
// before one floor. At y 100, u 128, v 129, green is 100 here but floor(3193 / 32) = 99 there.
Rgb YuvToRgb(int y, int u, int v) {
    int up = u - 128, vp = v - 128;
    return {Clamp(y + FloorDiv(45 * vp, 32)),
            Clamp(y - (FloorDiv(23 * vp, 32) + FloorDiv(11 * up, 32))),
            Clamp(y + FloorDiv(57 * up, 32))};
}

Rgb YuvToRgbRounded(int y, int u, int v) {
    int up = u - 128, vp = v - 128;
    return {Clamp(FloorDiv(32 * y + 45 * vp + 16, 32)),
            Clamp(FloorDiv(32 * y - (11 * up + 23 * vp) + 16, 32)),
            Clamp(FloorDiv(32 * y + 57 * up + 16, 32))};
}

// 16384 is 1 << 14, and the 8192 is half a step, so each channel rounds to the nearest value.
Rgb YuvToRgb14(int y, int u, int v) {
    int up = u - 128, vp = v - 128;
    return {Clamp(FloorDiv(16384 * y + 22987 * vp + 8192, 16384)),
            Clamp(FloorDiv(16384 * y - 5636 * up - 11698 * vp + 8192, 16384)),
            Clamp(FloorDiv(16384 * y + 29049 * up + 8192, 16384))};
}

// The table approximates 65536 / n capped to 65535. Lightness is (max + min + 1) halved, and any
// grey gives hue 170 and saturation 0. For red (255, 0, 0): l = 128, the g < r branch gives base 0
// and n = 0, so the hue is 257 * 127 >> 16 = 0. Since l > 127, d = 510 - 255 = 255, and saturation
// is 65152 * 257 >> 16 = 255.
void RgbToHsl(Rgb c, uint8_t* hsl) {
    auto table = [](int n) { return n == 0 ? 65535 : (65536 / n > 65535 ? 65535 : 65536 / n); };
    int mx = c.r, mn = c.r;
    for (int s : {c.g, c.b}) {
        if (s > mx) mx = s;
        if (s < mn) mn = s;
    }
    int l = FloorDiv(mx + mn + 1, 2);
    hsl[2] = static_cast<uint8_t>(l);
    if (mx == mn) {
        hsl[0] = 170, hsl[1] = 0;
        return;
    }
    int delta = mx - mn, base, n;
    if (c.g < c.r && c.r < c.b) {
        base = 170, n = c.g - c.r;
    } else if (c.g < c.r) {
        base = 0, n = c.b - c.g;
    } else if (c.g < c.b) {
        base = 170, n = c.g - c.r;
    } else {
        base = 85, n = c.r - c.b;
    }
    long long prod = static_cast<long long>(table(delta)) * (42 * n + delta / 2);
    // This is a floor shift by 16 written without shifting a negative value, the same reasoning as
    // FloorDiv. Clamp then keeps base minus it inside a byte.
    long long shifted = prod >= 0 ? prod / 65536 : -((-prod + 65535) / 65536);
    hsl[0] = static_cast<uint8_t>(Clamp(static_cast<int>(base - shifted)));
    // Saturation divides by the sum when l is 127 or less, and otherwise by its distance from 510.
    int sum = mx + mn, d = l <= 127 ? sum : 510 - sum;
    long long s = (static_cast<long long>(255 * delta + d / 2) * table(d)) / 65536;
    hsl[1] = static_cast<uint8_t>(s > 255 ? 255 : s);
}

// WholeBlocks drops an odd last row and column: with w = 5 only x < 4 is covered.
Covered Every() {
    return [](int, int) { return true; };
}
Covered WholeBlocks(int w, int h) {
    return [w, h](int x, int y) { return x < (w & ~1) && y < (h & ~1); };
}
Covered WholePairsAllRows(int w) {
    return [w](int x, int) { return x < (w & ~1); };
}

// Chroma comes from the top-left pixel of each block alone and is never averaged over the block.
void RgbToYuvImage(const McvImage& src, const McvImage& dst, ChromaConsts k) {
    int bw, bh;
    BlockSize(dst.format, &bw, &bh);
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            int yy = 0, u = 0, v = 0;
            RgbToYuv(ReadRgb(src, x, y), k, &yy, &u, &v);
            SetLuma(dst, x, y, yy);
            if (x % bw == 0 && y % bh == 0) SetChroma(dst, x, y, u, v);
        }
        // An odd-width packed row's last pair has one pixel: its luma twice.
        if (IsPacked422(dst.format) && dst.width % 2 == 1) {
            // This writes the second luma slot of the final pair, which sits at x = width inside
            // that pair's 4 bytes.
            SetLuma(dst, dst.width, y, LumaAt(dst, dst.width - 1, y));
        }
    }
}

// Pixels the predicate rejects are left untouched, so the tests can compare whole buffers with
// their untouched fill.
void YuvToRgbImage(const McvImage& src, const McvImage& dst, bool rounded, const Covered& covered,
                   int alpha) {
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            if (!covered(x, y)) continue;
            int u = 0, v = 0;
            ChromaAt(src, x, y, &u, &v);
            int yy = LumaAt(src, x, y);
            WriteRgb(dst, x, y, rounded ? YuvToRgbRounded(yy, u, v) : YuvToRgb(yy, u, v), alpha);
        }
    }
}

// chroma_from may move the sample point, so a destination block can take chroma from any source
// pixel, not only its own top-left.
void RepackImage(const McvImage& src, const McvImage& dst, const Covered& covered,
                 const std::function<void(int* x, int* y)>& chroma_from) {
    int bw, bh;
    BlockSize(dst.format, &bw, &bh);
    for (int y = 0; y < dst.height; ++y) {
        for (int x = 0; x < dst.width; ++x) {
            if (!covered(x, y)) continue;
            SetLuma(dst, x, y, LumaAt(src, x, y));
            if (x % bw == 0 && y % bh == 0) {
                int sx = x, sy = y, u = 0, v = 0;
                chroma_from(&sx, &sy);
                ChromaAt(src, sx, sy, &u, &v);
                SetChroma(dst, x, y, u, v);
            }
        }
        // Only covered rows get the duplicated luma, so uncovered bytes stay as they were.
        if (IsPacked422(dst.format) && dst.width % 2 == 1 && covered(dst.width - 1, y)) {
            SetLuma(dst, dst.width, y, LumaAt(dst, dst.width - 1, y));
        }
    }
}

}  // namespace ref
