// Image descriptor and pixel format codes shared by every converter of the
// image support library and by its callers.
//
// The caller owns both the descriptor and the pixel memory; a converter never
// allocates, frees or modifies a descriptor. Row y of plane k starts at
// plane[k] + y * pitch[k]; a plane of subsampled chroma has its own row count
// and pitch (see the table below).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct McvImage {
    uint32_t format;    // an McvPixelFormat code
    int32_t width;      // pixels per row
    int32_t height;     // rows
    uint8_t* plane[4];  // start of each plane; unused planes are ignored
    int32_t pitch[4];   // bytes from one row of plane k to the next
} McvImage;

// Pixel format codes. The second-lowest byte is the family: 0x1 16-bit RGB,
// 0x2 24-bit RGB, 0x3 32-bit RGB with alpha, 0x4 packed YUV 4:4:4, 0x5 packed
// YUV 4:2:2, 0x6 planar YUV, 0x8 semi-planar YUV. W, H: width, height;
// cw = ceil(W/2), ch = ceil(H/2).
typedef enum McvPixelFormat {
    MCV_PIXEL_FORMAT_BGR565 = 0x101,    // LE word: B 15-11, G 10-5, R 4-0
    MCV_PIXEL_FORMAT_RGB565 = 0x105,    // LE word: R 15-11, G 10-5, B 4-0
    MCV_PIXEL_FORMAT_BGR888 = 0x201,    // B, G, R
    MCV_PIXEL_FORMAT_RGB888 = 0x204,    // R, G, B
    MCV_PIXEL_FORMAT_BGRA8888 = 0x302,  // B, G, R, A
    MCV_PIXEL_FORMAT_ARGB8888 = 0x304,  // A, R, G, B
    MCV_PIXEL_FORMAT_RGBA8888 = 0x305,  // R, G, B, A
    MCV_PIXEL_FORMAT_YUV = 0x401,       // Y, U, V per pixel
    MCV_PIXEL_FORMAT_YUYV = 0x501,      // per pixel pair: Y0, U, Y1, V
    MCV_PIXEL_FORMAT_YVYU = 0x502,      // Y0, V, Y1, U
    MCV_PIXEL_FORMAT_UYVY = 0x503,      // U, Y0, V, Y1
    MCV_PIXEL_FORMAT_VYUY = 0x504,      // V, Y0, U, Y1
    MCV_PIXEL_FORMAT_I420 = 0x601,      // Y W x H; U cw x ch; V cw x ch
    MCV_PIXEL_FORMAT_I422V = 0x602,     // Y W x H; U W x ch; V W x ch
    MCV_PIXEL_FORMAT_I422H = 0x603,     // Y W x H; U cw x H; V cw x H
    MCV_PIXEL_FORMAT_I444 = 0x604,      // Y, U, V all W x H
    MCV_PIXEL_FORMAT_YV12 = 0x605,      // Y W x H; V cw x ch; U cw x ch
    MCV_PIXEL_FORMAT_YV24 = 0x608,      // Y, V, U all W x H
    MCV_PIXEL_FORMAT_NV12 = 0x801,      // Y W x H; cw pairs U, V per row, ch rows
    MCV_PIXEL_FORMAT_NV21 = 0x802,      // Y W x H; cw pairs V, U per row, ch rows
    // Y W x H; cw pairs U, V per row, H rows. Give it pitch 0 = W and
    // pitch 1 = 2 * cw: some converters address it by pitch, others as
    // rows laid one after another.
    MCV_PIXEL_FORMAT_LPI422H = 0x803,
} McvPixelFormat;

#ifdef __cplusplus
}
#endif
