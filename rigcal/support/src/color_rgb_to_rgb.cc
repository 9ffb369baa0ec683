// RGB to RGB converters: thin drivers over the RGB to RGB row kernels.
#include "image_access.h"
#include "mcv_color.h"
#include "rgb_rgb_rows.h"

namespace mcv {
namespace {

// Builds one row descriptor whose width comes from the destination and reuses it for every row,
// changing only the plane 0 row pointers. Both images are walked by the destination's width and
// height, so the source must have been checked against them beforehand. It always returns 0, so
// any error code comes from the checks that run before it.
int ConvertRows(const McvImage* s, McvImage* d, RgbLayout layout, RgbRepack kind) {
    RgbRepackRow row{nullptr, nullptr, d->width, layout, kind};
    for (int y = 0; y < d->height; ++y) {
        row.src = PlaneRow(s, 0, y);
        row.dst = PlaneRow(d, 0, y);
        ConvertRgbRepackRow(row);
    }
    return 0;
}

// The same `min` is passed as both the width and height minimum. A nonzero code from CheckPair is
// returned unchanged and no row is touched.
int Convert(const McvImage* s, McvImage* d, uint32_t src_format, uint32_t dst_format, int min,
            RgbLayout layout, RgbRepack kind) {
    int rc = CheckPair(s, d, src_format, dst_format, min, min);
    return rc != 0 ? rc : ConvertRows(s, d, layout, kind);
}

constexpr uint32_t RGB = MCV_PIXEL_FORMAT_RGB888, BGR = MCV_PIXEL_FORMAT_BGR888,
                   RGBA = MCV_PIXEL_FORMAT_RGBA8888, ARGB = MCV_PIXEL_FORMAT_ARGB8888,
                   RGB565 = MCV_PIXEL_FORMAT_RGB565, BGR565 = MCV_PIXEL_FORMAT_BGR565;

}  // namespace
}  // namespace mcv

using namespace mcv;

extern "C" {

// Each wrapper pairs the format codes that CheckPair tests with the layout and repack kind handed
// to the kernel. The 565 targets require at least 2 in each dimension; the other targets require
// 1.
int mcvColorRGB888toBGR565u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, RGB, BGR565, 2, kLayoutRGB888, kTo565BHigh);
}
int mcvColorRGB888toRGB565u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, RGB, RGB565, 2, kLayoutRGB888, kTo565RHigh);
}
int mcvColorBGR888toBGR565u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, BGR, BGR565, 2, kLayoutBGR888, kTo565BHigh);
}
int mcvColorBGR888toRGB565u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, BGR, RGB565, 2, kLayoutBGR888, kTo565RHigh);
}
int mcvColorRGB888toARGB8888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, RGB, ARGB, 1, kLayoutRGB888, kToArgb);
}
int mcvColorBGR888toARGB8888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, BGR, ARGB, 1, kLayoutBGR888, kToArgb);
}
int mcvColorRGBA8888toBGR888u8(const McvImage* s, McvImage* d) {
    return Convert(s, d, RGBA, BGR, 1, kLayoutRGBA8888, kRgbaToBgr);
}

// Null images give -1 before any size check. The images are only compared by size, so their format
// codes play no part.
int mcvColorRGB888toBGR888u8_2(const McvImage* s, McvImage* d) {
    if (s == nullptr || d == nullptr) return -1;
    int rc = CheckSizes(s, d, 1, 1);  // no format codes are tested
    return rc != 0 ? rc : ConvertRows(s, d, kLayoutRGB888, kSwap3);
}

// Takes raw buffers with no pitch: source and destination rows are packed back to back at width *
// 3 bytes each. Null buffers give -1; a zero or negative width or height gives -2.
int mcvColorRGB888toBGR888u8(const uint8_t* src, uint8_t* dst, int width, int height) {
    if (src == nullptr || dst == nullptr) return -1;
    if (width <= 0 || height <= 0) return -2;
    // Computed in ptrdiff_t so that width * 3 and y * row_bytes cannot overflow int. For example,
    // width 640 gives 1920 bytes per row, so row 2 starts at byte 3840.
    const ptrdiff_t row_bytes = static_cast<ptrdiff_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        ConvertRgbRepackRow(
            {src + y * row_bytes, dst + y * row_bytes, width, kLayoutRGB888, kSwap3});
    }
    return 0;
}

}  // extern "C"
