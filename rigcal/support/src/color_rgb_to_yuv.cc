// RGB to YUV converters: thin drivers over the RGB to YUV row kernels.
#include "image_access.h"
#include "mcv_color.h"
#include "pixel_math.h"
#include "rgb_yuv_rows.h"

namespace mcv {
namespace {

// Chooses how Convert addresses the destination chroma on each row and which row kind the kernel
// runs.
enum YuvDst : uint8_t {
    kToNV21,
    kToNV12,
    kToI420,
    kToI422H,
    kToYV24,
    kToYUYV,
    kToYVYU,
    kToUYVY,
    kToVYUY,
    kToLPI422H,        // planes addressed by their pitches
    kToLPI422HPacked,  // rows one after another, source rows too
};

// One descriptor per exported function. It holds the format codes and minimum width and height for
// CheckPair, the source layout and chroma set passed to the kernel, and the destination
// addressing.
struct Member {
    uint32_t src_format;
    uint32_t dst_format;
    int min_w, min_h;
    RgbLayout layout;
    ChromaSet set;
    YuvDst dst;
};

// Validates the pair first and returns any error code unchanged. It then reuses one
// value-initialized row descriptor for every row. Fields that a case never assigns keep their
// initial value; for example, c0 stays null for the packed destinations.
int Convert(const McvImage* s, McvImage* d, const Member& m) {
    int rc = CheckPair(s, d, m.src_format, m.dst_format, m.min_w, m.min_h);
    if (rc != 0) return rc;
    // Rows and columns follow the destination's size, so the source must cover at least that size.
    const int w = d->width, h = d->height;
    RgbToYuvRow row{};
    row.width = w;
    row.layout = m.layout;
    row.chroma_set = static_cast<uint8_t>(m.set);
    for (int y = 0; y < h; ++y) {
        const bool even = (y & 1) == 0;
        row.src = PlaneRow(s, 0, y);
        row.y = PlaneRow(d, 0, y);
        switch (m.dst) {
            case kToNV21:
            case kToNV12:
                // In 4:2:0 semi-planar output, an even row writes its luma and the shared chroma
                // row y / 2, and the following odd row writes luma only. For example, rows 4 and 5
                // both map to chroma row 2, but only row 4 writes it, so each chroma row is
                // written once.
                row.kind = even ? kRowSemi : kRowLumaOnly;
                row.c0 = PlaneRow(d, 1, y / 2);
                // NV21 and NV12 share this path; only v_first tells them apart.
                row.v_first = m.dst == kToNV21;
                break;
            case kToI420:
                // Same row pairing as NV21 and NV12, but U and V go to separate planes 1 and 2.
                row.kind = even ? kRowPlanarHalf : kRowLumaOnly;
                row.c0 = PlaneRow(d, 1, y / 2);
                row.c1 = PlaneRow(d, 2, y / 2);
                break;
            case kToI422H:
                // Each luma row here has its own chroma row, so every row, not just the even ones,
                // writes half-width chroma.
                row.kind = kRowPlanarHalf;
                row.c0 = PlaneRow(d, 1, y);
                row.c1 = PlaneRow(d, 2, y);
                break;
            case kToYV24:  // V in plane 1, U in plane 2
                // Chroma at full width, one chroma row per luma row.
                row.kind = kRowPlanarFull;
                row.c0 = PlaneRow(d, 2, y);
                row.c1 = PlaneRow(d, 1, y);
                break;
            case kToYUYV:
            case kToYVYU:
            case kToUYVY:
            case kToVYUY:
                // Chroma is interleaved with luma in plane 0. The two flags select among the four
                // orders: YUYV sets neither, YVYU sets v_first, UYVY sets chroma_first, and VYUY
                // sets both.
                row.kind = kRowPacked;
                row.v_first = m.dst == kToYVYU || m.dst == kToVYUY;
                row.chroma_first = m.dst == kToUYVY || m.dst == kToVYUY;
                break;
            case kToLPI422H:
                // Writes one semi-planar chroma row per luma row, each addressed through the plane
                // pitches.
                row.kind = kRowSemi;
                row.c0 = PlaneRow(d, 1, y);
                break;
            case kToLPI422HPacked:
                row.kind = kRowSemi;
                // Pitches are ignored here. Source rows step by 4 * w bytes, luma rows by w bytes
                // and chroma rows by 2 * HalfUp(w) bytes, all computed in ptrdiff_t.
                row.src = s->plane[0] + static_cast<ptrdiff_t>(y) * 4 * w;
                row.y = d->plane[0] + static_cast<ptrdiff_t>(y) * w;
                row.c0 = d->plane[1] + static_cast<ptrdiff_t>(y) * 2 * HalfUp(w);
                break;
        }
        ConvertRgbToYuvRow(row);
    }
    return 0;
}

constexpr uint32_t RGB = MCV_PIXEL_FORMAT_RGB888, BGR = MCV_PIXEL_FORMAT_BGR888,
                   RGBA = MCV_PIXEL_FORMAT_RGBA8888, BGRA = MCV_PIXEL_FORMAT_BGRA8888;
constexpr RgbLayout LRGB = kLayoutRGB888, LBGR = kLayoutBGR888, LRGBA = kLayoutRGBA8888,
                    LBGRA = kLayoutBGRA8888;

}  // namespace
}  // namespace mcv

using namespace mcv;

extern "C" {

// The 4:2:0 targets require at least 2x2. The 4:2:2 and packed targets require width 2 and height
// 1, and YV24 requires 1x1.
int mcvColorRGB888toNV21u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGB, MCV_PIXEL_FORMAT_NV21, 2, 2, LRGB, kChromaStd, kToNV21});
}
int mcvColorBGR888toNV21u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGR, MCV_PIXEL_FORMAT_NV21, 2, 2, LBGR, kChromaStd, kToNV21});
}
int mcvColorRGBA8888toNV21u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGBA, MCV_PIXEL_FORMAT_NV21, 2, 2, LRGBA, kChromaStd, kToNV21});
}
int mcvColorBGRA8888toNV21u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGRA, MCV_PIXEL_FORMAT_NV21, 2, 2, LBGRA, kChromaStd, kToNV21});
}
int mcvColorRGB888toNV12u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGB, MCV_PIXEL_FORMAT_NV12, 2, 2, LRGB, kChromaStd, kToNV12});
}
int mcvColorBGR888toNV12u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGR, MCV_PIXEL_FORMAT_NV12, 2, 2, LBGR, kChromaStd, kToNV12});
}
int mcvColorRGBA8888toNV12u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGBA, MCV_PIXEL_FORMAT_NV12, 2, 2, LRGBA, kChromaStd, kToNV12});
}
int mcvColorBGRA8888toNV12u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGRA, MCV_PIXEL_FORMAT_NV12, 2, 2, LBGRA, kChromaStd, kToNV12});
}
int mcvColorRGB888toI420u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGB, MCV_PIXEL_FORMAT_I420, 2, 2, LRGB, kChromaStd, kToI420});
}
int mcvColorBGR888toI420u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGR, MCV_PIXEL_FORMAT_I420, 2, 2, LBGR, kChromaStd, kToI420});
}
int mcvColorRGBA8888toI420u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGBA, MCV_PIXEL_FORMAT_I420, 2, 2, LRGBA, kChromaStd, kToI420});
}
int mcvColorBGRA8888toI420u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGRA, MCV_PIXEL_FORMAT_I420, 2, 2, LBGRA, kChromaStd, kToI420});
}
int mcvColorRGB888toI422Hu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGB, MCV_PIXEL_FORMAT_I422H, 2, 1, LRGB, kChromaStd, kToI422H});
}
int mcvColorBGR888toI422Hu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGR, MCV_PIXEL_FORMAT_I422H, 2, 1, LBGR, kChromaStd, kToI422H});
}
int mcvColorRGB888toYV24u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGB, MCV_PIXEL_FORMAT_YV24, 1, 1, LRGB, kChromaStd, kToYV24});
}
int mcvColorRGB888toYUYVu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGB, MCV_PIXEL_FORMAT_YUYV, 2, 1, LRGB, kChromaStd, kToYUYV});
}
int mcvColorBGR888toYUYVu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGR, MCV_PIXEL_FORMAT_YUYV, 2, 1, LBGR, kChromaStd, kToYUYV});
}
int mcvColorRGBA8888toYUYVu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGBA, MCV_PIXEL_FORMAT_YUYV, 2, 1, LRGBA, kChromaStd, kToYUYV});
}
int mcvColorRGB888toYVYUu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGB, MCV_PIXEL_FORMAT_YVYU, 2, 1, LRGB, kChromaStd, kToYVYU});
}
int mcvColorBGR888toYVYUu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGR, MCV_PIXEL_FORMAT_YVYU, 2, 1, LBGR, kChromaStd, kToYVYU});
}
int mcvColorRGB888toUYVYu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGB, MCV_PIXEL_FORMAT_UYVY, 2, 1, LRGB, kChromaStd, kToUYVY});
}
int mcvColorBGR888toUYVYu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGR, MCV_PIXEL_FORMAT_UYVY, 2, 1, LBGR, kChromaStd, kToUYVY});
}
int mcvColorRGB888toVYUYu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGB, MCV_PIXEL_FORMAT_VYUY, 2, 1, LRGB, kChromaStd, kToVYUY});
}
int mcvColorBGR888toVYUYu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {BGR, MCV_PIXEL_FORMAT_VYUY, 2, 1, LBGR, kChromaStd, kToVYUY});
}
// The RGBA and BGRA variants differ in chroma set and in addressing: RGBA follows the plane
// pitches, while BGRA assumes rows back to back in both images.
int mcvColorRGBA8888toLPI422Hu8(const McvImage* s, McvImage* d) {
    return Convert(s, d, {RGBA, MCV_PIXEL_FORMAT_LPI422H, 2, 2, LRGBA, kChromaLpiRgba, kToLPI422H});
}
int mcvColorBGRA8888toLPI422Hu8(const McvImage* s, McvImage* d) {
    return Convert(s, d,
                   {BGRA, MCV_PIXEL_FORMAT_LPI422H, 2, 2, LBGRA, kChromaLpiBgra, kToLPI422HPacked});
}

}  // extern "C"
