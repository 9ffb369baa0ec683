// YUV layout repacking converters: luma copied, chroma picked, interleaved,
// de-interleaved or replicated. The destination's size drives the loops.
#include <string.h>

#include "image_access.h"
#include "mcv_color.h"
#include "repack_rows.h"

namespace mcv {
namespace {

constexpr uint32_t YUV = MCV_PIXEL_FORMAT_YUV, YUYV = MCV_PIXEL_FORMAT_YUYV,
                   I420 = MCV_PIXEL_FORMAT_I420, I422V = MCV_PIXEL_FORMAT_I422V,
                   I422H = MCV_PIXEL_FORMAT_I422H, I444 = MCV_PIXEL_FORMAT_I444,
                   YV12 = MCV_PIXEL_FORMAT_YV12, NV12 = MCV_PIXEL_FORMAT_NV12,
                   NV21 = MCV_PIXEL_FORMAT_NV21, LPI = MCV_PIXEL_FORMAT_LPI422H;

// The forms that test no format codes: pointers, then sizes.
int CheckAnyFormats(const McvImage* s, const McvImage* d) {
    // Only the pointers are tested here, so converters that use this form never compare the
    // descriptors' format codes.
    if (s == nullptr || d == nullptr) return -1;
    return CheckSizes(s, d, 2, 2);
}

int Check(const McvImage* s, const McvImage* d, uint32_t sf, uint32_t df) {
    return CheckPair(s, d, sf, df, 2, 2);
}

// Luma rows copied as bytes (memmove: NV12 to NV21 may run in place).
void CopyLuma(const McvImage* s, uint8_t* dst, int y, int n) {
    memmove(dst, PlaneRow(s, 0, y), static_cast<size_t>(n));
}

// LPI422H rows lie one after another: luma rows of width bytes, chroma rows
// of 2 * ceil(width / 2) bytes.
uint8_t* LpiLuma(const McvImage* d, int y) {
    // Rows are addressed by width, not pitch[0]; with pitch 0 = W, as the format note asks, both
    // addressings agree.
    return d->plane[0] + static_cast<ptrdiff_t>(y) * d->width;
}
uint8_t* LpiChroma(const McvImage* d, int y) {
    // A chroma row holds ceil(width / 2) U, V pairs: width 5 gives 6 bytes per row, so row 3
    // starts 18 bytes into plane 1.
    return d->plane[1] + static_cast<ptrdiff_t>(y) * 2 * HalfUp(d->width);
}

// YUYV rows to NV21 / NV12: every pixel, chroma from the even rows.
int YuyvToSemi(const McvImage* s, McvImage* d, bool v_first) {
    // Width and height come from d. v_first is true for NV21 (V, U pairs) and false for NV12 (U, V
    // pairs).
    const YuyvSplit planes{s->plane[0], s->pitch[0], d->plane[0],
                           d->pitch[0], d->plane[1], d->pitch[1]};
    SplitYuyvRows(planes, v_first, d->width, d->height);
    return 0;
}

// 4:2:2 or 4:4:4 planes to a 4:2:0 layout over whole 2 x 2 blocks: luma of
// both rows, chroma from the even row, sampled every `step` bytes. `rows_per_chroma`
// is 1 when the source chroma has a row per luma row, 2 when per row pair.
enum Semi420 : uint8_t { kOutNV21, kOutNV12, kOutI420 };

int PlanesTo420(const McvImage* s, McvImage* d, int rows_per_chroma, int step, Semi420 out) {
    // w and h drop an odd last column and row, which stay unwritten. Example: width 7, height 5
    // copies 6 luma bytes on rows 0 to 3 and writes 3 chroma samples per plane on rows 0 and 2.
    const int w = d->width & ~1, h = d->height & ~1, pairs = d->width / 2;
    for (int y = 0; y < h; ++y) {
        CopyLuma(s, PlaneRow(d, 0, y), y, w);
        // Odd rows only copy luma; the pair's chroma comes from the even row.
        if (y & 1) continue;
        // rows_per_chroma 2 maps luma rows 0 and 2 to source chroma rows 0 and 1; with 1 they map
        // to rows 0 and 2.
        const uint8_t* u = PlaneRow(s, 1, y / rows_per_chroma);
        const uint8_t* v = PlaneRow(s, 2, y / rows_per_chroma);
        if (out == kOutI420) {
            // With step 1 the source already has one sample per pair, so the row is copied whole;
            // step 2 takes every second byte of a full-width chroma row.
            if (step == 1) {
                memcpy(PlaneRow(d, 1, y / 2), u, static_cast<size_t>(pairs));
                memcpy(PlaneRow(d, 2, y / 2), v, static_cast<size_t>(pairs));
            } else {
                GatherBytes(PlaneRow(d, 1, y / 2), u, step, 0, pairs);
                GatherBytes(PlaneRow(d, 2, y / 2), v, step, 0, pairs);
            }
        } else {
            bool nv21 = out == kOutNV21;
            // The V-first or U-first order is chosen by swapping the two plane arguments.
            InterleavePlanes(PlaneRow(d, 1, y / 2), nv21 ? v : u, nv21 ? u : v, step, pairs);
        }
    }
    return 0;
}

// Planes to YUYV over whole pixel pairs; `chroma_row(y)` picks the source
// chroma row of luma row y and `rows` how many rows are converted.
template <typename ChromaRow>
int PlanesToYuyv(const McvImage* s, McvImage* d, int rows, int step, ChromaRow chroma_row) {
    // count is the even part of the width, so an odd last column stays unwritten. Callers pass the
    // even part of the height when chroma has one row per pair.
    const int count = d->width & ~1;
    for (int y = 0; y < rows; ++y) {
        int cy = chroma_row(y);
        PackYuyvFromPlanes(PlaneRow(d, 0, y), PlaneRow(s, 0, y), PlaneRow(s, 1, cy),
                           PlaneRow(s, 2, cy), step, count);
    }
    return 0;
}

// Planes to LPI422H over whole pixel pairs of every row.
template <typename ChromaRow>
int PlanesToLpi(const McvImage* s, McvImage* d, int rows, int step, ChromaRow chroma_row) {
    // Luma and chroma rows are placed by LpiLuma and LpiChroma, which ignore d's pitches; w / 2
    // pairs are interleaved per row.
    const int w = d->width & ~1;
    for (int y = 0; y < rows; ++y) {
        int cy = chroma_row(y);
        CopyLuma(s, LpiLuma(d, y), y, w);
        InterleavePlanes(LpiChroma(d, y), PlaneRow(s, 1, cy), PlaneRow(s, 2, cy), step, w / 2);
    }
    return 0;
}

// A plain contiguous image as a descriptor.
McvImage Contiguous(uint32_t format, const uint8_t* p, int w, int h) {
    // Describes one unpadded buffer: pitch is the width (2 * width for YUYV) and each plane
    // follows the previous one. Example: a 4 x 2 I420 image puts plane 1 at byte 8 and plane 2 at
    // byte 10, with a chroma pitch of 2.
    McvImage im{};
    im.format = format;
    im.width = w;
    im.height = h;
    // The same helper builds the source descriptor, which is then passed on only as const
    // McvImage*.
    auto* base = const_cast<uint8_t*>(p);
    const ptrdiff_t luma = static_cast<ptrdiff_t>(w) * h;
    switch (format) {
        case YUYV:
            im.plane[0] = base;
            im.pitch[0] = 2 * w;
            break;
        case NV21:
        case NV12:
            im.plane[0] = base;
            // Chroma follows the luma with pitch w, which holds w / 2 two-byte pairs.
            im.plane[1] = base + luma;
            im.pitch[0] = im.pitch[1] = w;
            break;
        default:  // I420, YV12: luma, then two quarter planes
            im.plane[0] = base;
            im.plane[1] = base + luma;
            im.plane[2] = base + luma + luma / 4;
            im.pitch[0] = w;
            im.pitch[1] = im.pitch[2] = w / 2;
            break;
    }
    return im;
}

using DescriptorFn = int (*)(const McvImage*, McvImage*);

// -1 for a null buffer and -2 for odd or undersized sizes; otherwise fn's result on the two
// contiguous descriptors.
int Plain(DescriptorFn fn, uint32_t sf, uint32_t df, const uint8_t* src, uint8_t* dst, int w,
          int h) {
    if (src == nullptr || dst == nullptr) return -1;
    // The contiguous layouts are defined for even sizes only.
    if (w < 2 || h < 2 || (w & 1) || (h & 1)) return -2;
    McvImage s = Contiguous(sf, src, w, h), d = Contiguous(df, dst, w, h);
    return fn(&s, &d);
}

}  // namespace
}  // namespace mcv

using namespace mcv;

extern "C" {

// Each Y, U, V pixel gives its Y (every third byte). Even rows also give one V, U pair per two
// pixels, taken from the first pixel of the pair.
int mcvColorYUVtoNV21u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, YUV, NV21)) return rc;
    const int w = d->width;
    for (int y = 0; y < d->height; ++y) {
        const uint8_t* src = PlaneRow(s, 0, y);
        GatherBytes(PlaneRow(d, 0, y), src, 3, 0, w);
        if (y & 1) continue;
        uint8_t* c = PlaneRow(d, 1, y / 2);
        PairsFromGroups(c, src, 6, 2, 1, w / 2);
        // Example: width 5 writes pairs from pixels 0 and 2 into bytes 0 to 3, then pixel 4's V
        // into c[4] and its U into c[5].
        if (w & 1) {  // the single last pixel gives its own chroma
            c[w - 1] = src[3 * (w - 1) + 2];
            c[w] = src[3 * (w - 1) + 1];
        }
    }
    return 0;
}

// Both rows of a pair read chroma row y / 2; true marks V-first pairs.
int mcvColorNV21toYUVu8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, NV21, YUV)) return rc;
    for (int y = 0; y < d->height; ++y) {
        YuvFromPairs(PlaneRow(d, 0, y), PlaneRow(s, 0, y), PlaneRow(s, 1, y / 2), true, d->width);
    }
    return 0;
}

// Every row is packed, odd ones included, reusing chroma row y / 2. false marks U-first pairs; the
// NV21 form below passes true.
int mcvColorNV12toYUYVu8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, NV12, YUYV)) return rc;
    for (int y = 0; y < d->height; ++y) {
        PackYuyvFromPairs(PlaneRow(d, 0, y), PlaneRow(s, 0, y), PlaneRow(s, 1, y / 2), false,
                          d->width);
    }
    return 0;
}

int mcvColorNV21toYUYVu8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, NV21, YUYV)) return rc;
    for (int y = 0; y < d->height; ++y) {
        PackYuyvFromPairs(PlaneRow(d, 0, y), PlaneRow(s, 0, y), PlaneRow(s, 1, y / 2), true,
                          d->width);
    }
    return 0;
}

int mcvColorYUYVtoNV21u8_v2(const McvImage* s, McvImage* d) {
    if (int rc = CheckAnyFormats(s, d)) return rc;
    return YuyvToSemi(s, d, true);
}

int mcvColorYUYVtoNV12u8_v2(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, YUYV, NV12)) return rc;
    return YuyvToSemi(s, d, false);
}

// Luma is every second byte. On even rows U sits at byte 1 and V at byte 3 of each 4-byte pixel
// pair, and HalfUp(w) samples go to each chroma row.
int mcvColorYUYVtoI420u8_2(const McvImage* s, McvImage* d) {
    if (int rc = CheckAnyFormats(s, d)) return rc;
    const int w = d->width;
    for (int y = 0; y < d->height; ++y) {
        const uint8_t* src = PlaneRow(s, 0, y);
        GatherBytes(PlaneRow(d, 0, y), src, 2, 0, w);
        if (y & 1) continue;
        GatherBytes(PlaneRow(d, 1, y / 2), src, 4, 1, HalfUp(w));
        GatherBytes(PlaneRow(d, 2, y / 2), src, 4, 3, HalfUp(w));
    }
    return 0;
}

// Only the even part of the height is converted, and rows y and y + 1 share chroma row y / 2.
int mcvColorI420toYUYVu8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I420, YUYV)) return rc;
    return PlanesToYuyv(s, d, d->height & ~1, 1, [](int y) { return y / 2; });
}

int mcvColorI420toNV21u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I420, NV21)) return rc;
    return PlanesTo420(s, d, 2, 1, kOutNV21);
}

// In NV21, V is at offset 0 and U at offset 1 of each pair, so plane 1 gathers offset 1 and plane
// 2 gathers offset 0. The NV12 form below swaps the offsets.
int mcvColorNV21toI420u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, NV21, I420)) return rc;
    const int w = d->width & ~1;
    for (int y = 0; y < (d->height & ~1); ++y) {
        CopyLuma(s, PlaneRow(d, 0, y), y, w);
        if (y & 1) continue;
        GatherBytes(PlaneRow(d, 1, y / 2), PlaneRow(s, 1, y / 2), 2, 1, w / 2);
        GatherBytes(PlaneRow(d, 2, y / 2), PlaneRow(s, 1, y / 2), 2, 0, w / 2);
    }
    return 0;
}

int mcvColorNV12toI420u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, NV12, I420)) return rc;
    const int w = d->width & ~1;
    for (int y = 0; y < (d->height & ~1); ++y) {
        CopyLuma(s, PlaneRow(d, 0, y), y, w);
        if (y & 1) continue;
        GatherBytes(PlaneRow(d, 1, y / 2), PlaneRow(s, 1, y / 2), 2, 0, w / 2);
        GatherBytes(PlaneRow(d, 2, y / 2), PlaneRow(s, 1, y / 2), 2, 1, w / 2);
    }
    return 0;
}

// PairsFromGroups takes offset 1 and then offset 0 of each 2-byte group, which turns U, V into V,
// U.
int mcvColorNV12toNV21u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, NV12, NV21)) return rc;
    const int w = d->width & ~1;
    for (int y = 0; y < (d->height & ~1); ++y) {
        CopyLuma(s, PlaneRow(d, 0, y), y, w);
        if ((y & 1) == 0)
            PairsFromGroups(PlaneRow(d, 1, y / 2), PlaneRow(s, 1, y / 2), 2, 1, 0, w / 2);
    }
    return 0;
}

// Full width and height are used, odd ones included; each chroma row takes HalfUp(w) pairs.
int mcvColorYV12toNV21u8_2(const McvImage* s, McvImage* d) {
    if (int rc = CheckAnyFormats(s, d)) return rc;
    const int w = d->width;
    for (int y = 0; y < d->height; ++y) {
        CopyLuma(s, PlaneRow(d, 0, y), y, w);
        if ((y & 1) == 0) {  // YV12: V in plane 1, U in plane 2
            InterleavePlanes(PlaneRow(d, 1, y / 2), PlaneRow(s, 1, y / 2), PlaneRow(s, 2, y / 2), 1,
                             HalfUp(w));
        }
    }
    return 0;
}

// I422H has a chroma row per luma row, so even row y reads source row y and the odd rows' chroma
// is dropped. The loop runs over every row, but only the even part of the width.
int mcvColorI422HtoI420u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I422H, I420)) return rc;
    const int w = d->width & ~1;
    for (int y = 0; y < d->height; ++y) {
        CopyLuma(s, PlaneRow(d, 0, y), y, w);
        if (y & 1) continue;
        memcpy(PlaneRow(d, 1, y / 2), PlaneRow(s, 1, y), static_cast<size_t>(w / 2));
        memcpy(PlaneRow(d, 2, y / 2), PlaneRow(s, 2, y), static_cast<size_t>(w / 2));
    }
    return 0;
}

// Same row walk as I422H to I420, with the two chroma planes interleaved into one plane instead of
// copied.
static int I422HToSemi(const McvImage* s, McvImage* d, bool nv21) {
    const int w = d->width & ~1;
    for (int y = 0; y < d->height; ++y) {
        CopyLuma(s, PlaneRow(d, 0, y), y, w);
        if (y & 1) continue;
        const uint8_t* u = PlaneRow(s, 1, y);
        const uint8_t* v = PlaneRow(s, 2, y);
        InterleavePlanes(PlaneRow(d, 1, y / 2), nv21 ? v : u, nv21 ? u : v, 1, w / 2);
    }
    return 0;
}

int mcvColorI422HtoNV21u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I422H, NV21)) return rc;
    return I422HToSemi(s, d, true);
}

int mcvColorI422HtoNV12u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I422H, NV12)) return rc;
    return I422HToSemi(s, d, false);
}

// Every row is packed with its own chroma row, since I422H keeps one chroma row per luma row.
int mcvColorI422HtoYUYVu8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I422H, YUYV)) return rc;
    return PlanesToYuyv(s, d, d->height, 1, [](int y) { return y; });
}

int mcvColorI422HtoLPI422Hu8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I422H, LPI)) return rc;
    return PlanesToLpi(s, d, d->height, 1, [](int y) { return y; });
}

// I422V chroma is full width with one row per pair, so the rows_per_chroma and step arguments are
// both 2.
int mcvColorI422VtoNV21u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I422V, NV21)) return rc;
    return PlanesTo420(s, d, 2, 2, kOutNV21);
}

int mcvColorI422VtoNV12u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I422V, NV12)) return rc;
    return PlanesTo420(s, d, 2, 2, kOutNV12);
}

int mcvColorI422VtoI420u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I422V, I420)) return rc;
    return PlanesTo420(s, d, 2, 2, kOutI420);
}

int mcvColorI422VtoYUYVu8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I422V, YUYV)) return rc;
    return PlanesToYuyv(s, d, d->height & ~1, 2, [](int y) { return y / 2; });
}

int mcvColorI422VtoLPI422Hu8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I422V, LPI)) return rc;
    return PlanesToLpi(s, d, d->height & ~1, 2, [](int y) { return y / 2; });
}

// rows_per_chroma 1 and step 2: even row y reads chroma row y and every second sample of it.
int mcvColorI444toI420u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I444, I420)) return rc;
    return PlanesTo420(s, d, 1, 2, kOutI420);
}

int mcvColorI444toNV21u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I444, NV21)) return rc;
    return PlanesTo420(s, d, 1, 2, kOutNV21);
}

int mcvColorI444toNV12u8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I444, NV12)) return rc;
    return PlanesTo420(s, d, 1, 2, kOutNV12);
}

int mcvColorI444toYUYVu8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I444, YUYV)) return rc;
    // Both rows of a pair take the even row's chroma.
    return PlanesToYuyv(s, d, d->height & ~1, 2, [](int y) { return y & ~1; });
}

// Every row is converted with its own chroma row, sampled every second byte.
int mcvColorI444toLPI422Hu8(const McvImage* s, McvImage* d) {
    if (int rc = Check(s, d, I444, LPI)) return rc;
    return PlanesToLpi(s, d, d->height, 2, [](int y) { return y; });
}

// These plain-buffer forms describe both buffers with Contiguous and then call the descriptor
// converter.
int mcvColorYUYVtoNV21u8(const uint8_t* src, uint8_t* dst, int width, int height) {
    return Plain(mcvColorYUYVtoNV21u8_v2, YUYV, NV21, src, dst, width, height);
}
int mcvColorYUYVtoNV12u8(const uint8_t* src, uint8_t* dst, int width, int height) {
    return Plain(mcvColorYUYVtoNV12u8_v2, YUYV, NV12, src, dst, width, height);
}
int mcvColorYUYVtoI420u8(const uint8_t* src, uint8_t* dst, int width, int height) {
    return Plain(mcvColorYUYVtoI420u8_2, YUYV, I420, src, dst, width, height);
}
int mcvColorYV12toNV21u8(const uint8_t* src, uint8_t* dst, int width, int height) {
    return Plain(mcvColorYV12toNV21u8_2, YV12, NV21, src, dst, width, height);
}

}  // extern "C"
