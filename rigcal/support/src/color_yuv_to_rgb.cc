// YUV to RGB converters: thin drivers over the YUV to RGB row kernels.
#include "image_access.h"
#include "mcv_color.h"
#include "yuv_rgb_rows.h"

namespace mcv {
namespace {

// Chooses how Convert addresses the source chroma and how many rows and columns each conversion
// covers.
enum YuvSrc : uint8_t {
    kFromNV21,
    kFromNV12,
    kFromI420,
    kFromYV12,           // every pixel; chroma row y >> 1
    kFromYUYV,           // every pixel of every row
    kFromLPI422H,        // every row, whole pixel pairs, addressed by pitch
    kFromLPI422HPacked,  // the same with rows one after another, destination too
};

// `rounded` is passed straight to the kernel; among the wrappers below, only NV21 to BGR888 sets
// it.
struct Member {
    uint32_t src_format;
    uint32_t dst_format;
    YuvSrc src;
    RgbLayout layout;
    bool rounded;
};

// With tail_only, converts only the columns from 16 * floor(width / 16) on,
// which the full converter leaves to its per-pixel path.
int Convert(const McvImage* s, McvImage* d, const Member& m, int alpha, bool tail_only = false) {
    // YUYV sources need a height of only 1; all others need 2. Every source needs a width of at
    // least 2.
    const int min_h = m.src == kFromYUYV ? 1 : 2;
    int rc = CheckPair(s, d, m.src_format, m.dst_format, 2, min_h);
    if (rc != 0) return rc;
    const int w = d->width, h = d->height;
    YuvToRgbRow row{};
    row.layout = m.layout;
    row.rounded = m.rounded;
    row.alpha = static_cast<uint8_t>(alpha);
    // Clearing the low bit converts whole pixel pairs only; for example, width 7 gives 6, and the
    // last column is left unwritten. YV12 and YUYV override this with the full width.
    row.count = w & ~1;  // whole pixel pairs
    // 4:2:0 sources convert row pairs; the others every row.
    const bool row_pairs = m.src == kFromNV21 || m.src == kFromNV12 || m.src == kFromI420;
    // For 4:2:0 sources an odd last row is skipped; for example, height 7 converts rows 0 to 5.
    const int rows = row_pairs ? h & ~1 : h;
    for (int y = 0; y < rows; ++y) {
        row.y = PlaneRow(s, 0, y);
        row.dst = PlaneRow(d, 0, y);
        switch (m.src) {
            case kFromNV21:
            case kFromNV12:
                // NV21 and NV12 share this path; v_first selects the chroma byte order.
                row.source = kChromaPairs;
                row.v_first = m.src == kFromNV21;
                row.c0 = PlaneRow(s, 1, y / 2);
                break;
            case kFromI420:
                row.source = kChromaPlanes;
                row.c0 = PlaneRow(s, 1, y / 2);
                row.c1 = PlaneRow(s, 2, y / 2);
                break;
            case kFromYV12:  // V in plane 1, U in plane 2
                row.source = kChromaPlanes;
                // Shifting right by 1 equals y / 2 here because y is never negative.
                row.c0 = PlaneRow(s, 2, y >> 1);
                row.c1 = PlaneRow(s, 1, y >> 1);
                row.count = w;
                break;
            case kFromYUYV:
                row.source = kChromaPacked;
                row.count = w;
                break;
            case kFromLPI422H:
                row.source = kChromaPairs;
                row.c0 = PlaneRow(s, 1, y);
                break;
            case kFromLPI422HPacked:
                row.source = kChromaPairs;
                // Pitches are ignored here. Luma rows step by w bytes, chroma rows by 2 *
                // HalfUp(w) bytes and destination rows by 4 * w bytes, all computed in ptrdiff_t.
                row.y = s->plane[0] + static_cast<ptrdiff_t>(y) * w;
                row.c0 = s->plane[1] + static_cast<ptrdiff_t>(y) * 2 * HalfUp(w);
                row.dst = d->plane[0] + static_cast<ptrdiff_t>(y) * 4 * w;
                break;
        }
        // In tail mode only the scalar path runs, starting at column 16 * (w / 16). For example,
        // with NV21 at width 100, only columns 96 to 99 are written.
        if (tail_only) {
            YuvToRgbRowScalar(row, 16 * (w / 16));
        } else {
            ConvertYuvToRgbRow(row);
        }
    }
    return 0;
}

constexpr uint32_t NV21 = MCV_PIXEL_FORMAT_NV21, NV12 = MCV_PIXEL_FORMAT_NV12,
                   I420 = MCV_PIXEL_FORMAT_I420, YV12 = MCV_PIXEL_FORMAT_YV12,
                   YUYV = MCV_PIXEL_FORMAT_YUYV, LPI = MCV_PIXEL_FORMAT_LPI422H,
                   RGB = MCV_PIXEL_FORMAT_RGB888, BGR = MCV_PIXEL_FORMAT_BGR888,
                   RGBA = MCV_PIXEL_FORMAT_RGBA8888, BGRA = MCV_PIXEL_FORMAT_BGRA8888;

}  // namespace
}  // namespace mcv

using namespace mcv;

extern "C" {

// Alpha is cut to one byte before use. The three-channel wrappers pass 0.
int mcvColorNV21toRGBA8888u8(const McvImage* s, McvImage* d, int alpha) {
    return Convert(s, d, {NV21, RGBA, kFromNV21, kLayoutRGBA8888, false}, alpha);
}
int mcvColorNV21toBGRA8888u8(const McvImage* s, McvImage* d, int alpha) {
    return Convert(s, d, {NV21, BGRA, kFromNV21, kLayoutBGRA8888, false}, alpha);
}
int mcvColorNV21toRGB888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {NV21, RGB, kFromNV21, kLayoutRGB888, false}, 0);
}
int mcvColorNV21toBGR888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {NV21, BGR, kFromNV21, kLayoutBGR888, true}, 0);
}
// Converts only the columns past the last whole group of 16, leaving the rest of each row
// untouched.
int mcvColorNV21ToRGBA8888u8_ARMv7a(const McvImage* s, McvImage* d, int alpha) {
    return Convert(s, d, {NV21, RGBA, kFromNV21, kLayoutRGBA8888, false}, alpha, true);
}
int mcvColorNV12toRGBA8888u8(const McvImage* s, McvImage* d, int alpha) {
    return Convert(s, d, {NV12, RGBA, kFromNV12, kLayoutRGBA8888, false}, alpha);
}
int mcvColorNV12toBGRA8888u8(const McvImage* s, McvImage* d, int alpha) {
    return Convert(s, d, {NV12, BGRA, kFromNV12, kLayoutBGRA8888, false}, alpha);
}
int mcvColorI420toRGB888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {I420, RGB, kFromI420, kLayoutRGB888, false}, 0);
}
int mcvColorI420toBGR888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {I420, BGR, kFromI420, kLayoutBGR888, false}, 0);
}
int mcvColorI420toRGBA8888u8(const McvImage* s, McvImage* d, int alpha) {
    return Convert(s, d, {I420, RGBA, kFromI420, kLayoutRGBA8888, false}, alpha);
}
int mcvColorI420toBGRA8888u8(const McvImage* s, McvImage* d, int alpha) {
    return Convert(s, d, {I420, BGRA, kFromI420, kLayoutBGRA8888, false}, alpha);
}
int mcvColorYV12toRGB888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {YV12, RGB, kFromYV12, kLayoutRGB888, false}, 0);
}
int mcvColorYV12toBGR888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {YV12, BGR, kFromYV12, kLayoutBGR888, false}, 0);
}
int mcvColorYUYVtoRGB888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {YUYV, RGB, kFromYUYV, kLayoutRGB888, false}, 0);
}
int mcvColorYUYVtoBGR888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {YUYV, BGR, kFromYUYV, kLayoutBGR888, false}, 0);
}
int mcvColorYUYVtoRGBA8888u8(const McvImage* s, McvImage* d, int alpha) {
    return Convert(s, d, {YUYV, RGBA, kFromYUYV, kLayoutRGBA8888, false}, alpha);
}
int mcvColorLPI422HtoRGBA8888u8(const McvImage* s, McvImage* d, int alpha) {
    return Convert(s, d, {LPI, RGBA, kFromLPI422H, kLayoutRGBA8888, false}, alpha);
}
// This BGRA variant uses back-to-back row addressing, whereas the RGBA variant above follows the
// plane pitches.
int mcvColorLPI422HtoBGRA8888u8(const McvImage* s, McvImage* d, int alpha) {
    return Convert(s, d, {LPI, BGRA, kFromLPI422HPacked, kLayoutBGRA8888, false}, alpha);
}

}  // extern "C"
