// Colour converters of the image support library.
//
// Descriptor converters (mcvColor<Src>to<Dst>u8) take a read-only source and a
// destination McvImage and return
//    0  converted,
//   -1  a null source or destination pointer (nothing read or written),
//   -2  a format code other than the converter's pair, a width or height
//       below its minimum (2 x 2 unless noted), or a source smaller than the
//       destination (nothing written).
// The destination's width and height drive the loops. A converter reads only
// the source pixels it converts and writes only the destination bytes of the
// pixels it converts; bytes between rows (pitch padding) are never touched.
// Converters keep no state and are re-entrant; two calls may work on disjoint
// row ranges of one image at the same time.
//
// Arithmetic is integer: x >> n is an arithmetic shift, stored samples are
// clamped to 0..255, chroma is picked from the top-left pixel of its block and
// never averaged. The vector path and the per-pixel path give identical bytes.
#pragma once

#include <stdint.h>
#include <vendor_export.h>

#include "mcv_image.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- RGB to YUV -------------------------------------------------------------
// Y = (19R + 38G + 7B) >> 6, U = clamp(((9(B - Y)) >> 4) + 128),
// V = clamp(((91(R - Y)) >> 7) + 128). The LPI422H destinations use their own
// chroma constants. An NV21 / NV12 destination holds w * h luma bytes and
// ceil(h / 2) chroma rows of 2 * ceil(w / 2) bytes (w * h * 1.5 is too small
// for odd sizes). Minimum 2 x 1 for the packed 4:2:2 and I422H destinations,
// 1 x 1 for YV24. In an odd-width packed 4:2:2 row the last pair's second luma
// byte repeats the first (the pair has only one pixel).

VENDOR_EXPORT int mcvColorRGB888toNV21u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toNV21u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGBA8888toNV21u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGRA8888toNV21u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGB888toNV12u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toNV12u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGBA8888toNV12u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGRA8888toNV12u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGB888toI420u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toI420u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGBA8888toI420u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGRA8888toI420u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGB888toI422Hu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toI422Hu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGB888toYV24u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGB888toYUYVu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toYUYVu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGBA8888toYUYVu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGB888toYVYUu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toYVYUu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGB888toUYVYu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toUYVYu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGB888toVYUYu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toVYUYu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGBA8888toLPI422Hu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGRA8888toLPI422Hu8(const McvImage* src, McvImage* dst);

// ---- YUV to RGB -------------------------------------------------------------
// R = clamp(Y + ((45V') >> 5)), G = clamp(Y - (((23V') >> 5) + ((11U') >> 5))),
// B = clamp(Y + ((57U') >> 5)); mcvColorNV21toBGR888u8 uses the rounded form
// (32Y + ... + 16) >> 5. The 4:2:0 sources convert whole 2 x 2 blocks only
// (odd last row / column left as they were); YV12 and YUYV convert every
// pixel, LPI422H every row and whole pixel pairs. RGBA / BGRA destinations
// take `alpha`, of which the low 8 bits become every pixel's A byte.

VENDOR_EXPORT int mcvColorNV21toRGB888u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorNV21toBGR888u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI420toRGB888u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI420toBGR888u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorYV12toRGB888u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorYV12toBGR888u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorYUYVtoRGB888u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorYUYVtoBGR888u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorNV21toRGBA8888u8(const McvImage* src, McvImage* dst, int alpha);
VENDOR_EXPORT int mcvColorNV21toBGRA8888u8(const McvImage* src, McvImage* dst, int alpha);
VENDOR_EXPORT int mcvColorNV12toRGBA8888u8(const McvImage* src, McvImage* dst, int alpha);
VENDOR_EXPORT int mcvColorNV12toBGRA8888u8(const McvImage* src, McvImage* dst, int alpha);
VENDOR_EXPORT int mcvColorI420toRGBA8888u8(const McvImage* src, McvImage* dst, int alpha);
VENDOR_EXPORT int mcvColorI420toBGRA8888u8(const McvImage* src, McvImage* dst, int alpha);
VENDOR_EXPORT int mcvColorYUYVtoRGBA8888u8(const McvImage* src, McvImage* dst, int alpha);
VENDOR_EXPORT int mcvColorLPI422HtoRGBA8888u8(const McvImage* src, McvImage* dst, int alpha);
VENDOR_EXPORT int mcvColorLPI422HtoBGRA8888u8(const McvImage* src, McvImage* dst, int alpha);
// Converts only the columns 16 * floor(width / 16) .. width - 1 of each row
// pair of an NV21 -> RGBA8888 conversion; writes nothing else.
VENDOR_EXPORT int mcvColorNV21ToRGBA8888u8_ARMv7a(const McvImage* src, McvImage* dst, int alpha);

// ---- RGB to RGB -------------------------------------------------------------
// 565 words are truncated fields stored little-endian. Minimum 1 x 1 for the
// ARGB8888 destinations and RGBA8888 -> BGR888.

VENDOR_EXPORT int mcvColorRGB888toBGR565u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGB888toRGB565u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toBGR565u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toRGB565u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGB888toARGB8888u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorBGR888toARGB8888u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorRGBA8888toBGR888u8(const McvImage* src, McvImage* dst);
// Exchanges bytes 0 and 2 of every 3-byte pixel whatever the format codes;
// minimum 1 x 1.
VENDOR_EXPORT int mcvColorRGB888toBGR888u8_2(const McvImage* src, McvImage* dst);
// Plain buffers of width * height 3-byte pixels, rows without gaps.
// -1 for a null buffer, -2 for a width or height of 0 or below.
VENDOR_EXPORT int mcvColorRGB888toBGR888u8(const uint8_t* src, uint8_t* dst, int width, int height);

// ---- RGB to HSL ---------------------------------------------------------------
// Plain buffers with strides in bytes; HSL888 pixels are H, S, L with red at
// hue 0, green 85, blue 170. -1 for a null buffer, -2 for a width or row count
// below 3. The 565 converters name their input from the least significant
// field: "BGR565" here has B in bits 4-0 (the layout McvPixelFormat calls
// RGB565) and "RGB565" has R in bits 4-0.
VENDOR_EXPORT int mcvColorBGR888toHSL888u8(const uint8_t* src, uint8_t* dst, unsigned rows,
                                           unsigned width, int src_stride, int dst_stride);
VENDOR_EXPORT int mcvColorBGR565toHSL888u8(const uint16_t* src, uint8_t* dst, unsigned rows,
                                           unsigned width, int src_stride, int dst_stride);
VENDOR_EXPORT int mcvColorRGB565toHSL888u8(const uint16_t* src, uint8_t* dst, unsigned rows,
                                           unsigned width, int src_stride, int dst_stride);
// I420 planes (chroma at column x >> 1, row y >> 1) through a 14-bit YUV to
// RGB step; every pixel, odd edges included, is converted.
VENDOR_EXPORT int mcvColorI420toHSL888u8(const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                         unsigned width, unsigned height, uint8_t* dst,
                                         int y_stride, int c_stride, int dst_stride);

// ---- YUV layout repacking -------------------------------------------------------
// Luma copied, chroma interleaved, de-interleaved, picked or replicated; no
// arithmetic. Minimum 2 x 2 for both images. The *_2 forms and
// mcvColorYUYVtoNV21u8_v2 test no format codes.

VENDOR_EXPORT int mcvColorYUVtoNV21u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorNV21toYUVu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorNV12toYUYVu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorNV21toYUYVu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI420toYUYVu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI420toNV21u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorNV21toI420u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorNV12toI420u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorNV12toNV21u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI422HtoI420u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI422HtoNV21u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI422HtoNV12u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI422HtoYUYVu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI422HtoLPI422Hu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI422VtoNV21u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI422VtoNV12u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI422VtoI420u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI422VtoYUYVu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI422VtoLPI422Hu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI444toI420u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI444toNV21u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI444toNV12u8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI444toYUYVu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorI444toLPI422Hu8(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorYUYVtoNV21u8_v2(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorYUYVtoI420u8_2(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorYV12toNV21u8_2(const McvImage* src, McvImage* dst);
VENDOR_EXPORT int mcvColorYUYVtoNV12u8_v2(const McvImage* src, McvImage* dst);
// Plain contiguous buffers: YUYV rows of 2 * width bytes; NV21 / NV12 luma then
// height / 2 chroma rows of width bytes; I420 luma, U, V; YV12 luma, V, U.
// -1 for a null buffer, -2 for a width or height below 2 or odd.
VENDOR_EXPORT int mcvColorYUYVtoNV21u8(const uint8_t* src, uint8_t* dst, int width, int height);
VENDOR_EXPORT int mcvColorYUYVtoI420u8(const uint8_t* src, uint8_t* dst, int width, int height);
VENDOR_EXPORT int mcvColorYV12toNV21u8(const uint8_t* src, uint8_t* dst, int width, int height);
VENDOR_EXPORT int mcvColorYUYVtoNV12u8(const uint8_t* src, uint8_t* dst, int width, int height);

#ifdef __cplusplus
}
#endif
