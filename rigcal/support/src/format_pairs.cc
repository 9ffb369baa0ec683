// The 79 format pairs of mcvColorCvt, with the band callback index of the 44
// the multi-thread converter supports.
#include "format_pairs.h"

#include "mcv_color.h"

namespace mcv {

// Pastes the MCV_PIXEL_FORMAT_ prefix onto each short name; it is undefined right after the table
// so it does not reach later code.
#define F(name) MCV_PIXEL_FORMAT_##name

// Each row is source format, destination format, plain converter, alpha converter and band. The
// nine rows whose destination is BGRA8888 or RGBA8888 carry only the alpha converter, and every
// other row carries only the plain one. Band indices 0 to 43 each occur exactly once. FindBand
// relies on this because it returns the first match. Lookups scan in row order, so a repeated pair
// would be hidden behind its earlier row.
const FormatPair kFormatPairs[] = {
    {F(BGR888), F(BGR565), mcvColorBGR888toBGR565u8, nullptr, -1},
    {F(BGR888), F(RGB565), mcvColorBGR888toRGB565u8, nullptr, -1},
    {F(BGR888), F(ARGB8888), mcvColorBGR888toARGB8888u8, nullptr, -1},
    {F(BGR888), F(YUYV), mcvColorBGR888toYUYVu8, nullptr, 43},
    {F(BGR888), F(YVYU), mcvColorBGR888toYVYUu8, nullptr, -1},
    {F(BGR888), F(UYVY), mcvColorBGR888toUYVYu8, nullptr, -1},
    {F(BGR888), F(VYUY), mcvColorBGR888toVYUYu8, nullptr, -1},
    {F(BGR888), F(I420), mcvColorBGR888toI420u8, nullptr, 21},
    {F(BGR888), F(I422H), mcvColorBGR888toI422Hu8, nullptr, -1},
    {F(BGR888), F(NV12), mcvColorBGR888toNV12u8, nullptr, -1},
    {F(BGR888), F(NV21), mcvColorBGR888toNV21u8, nullptr, 22},
    {F(RGB888), F(BGR565), mcvColorRGB888toBGR565u8, nullptr, -1},
    {F(RGB888), F(RGB565), mcvColorRGB888toRGB565u8, nullptr, -1},
    {F(RGB888), F(BGR888), mcvColorRGB888toBGR888u8_2, nullptr, -1},
    {F(RGB888), F(ARGB8888), mcvColorRGB888toARGB8888u8, nullptr, -1},
    {F(RGB888), F(YUYV), mcvColorRGB888toYUYVu8, nullptr, -1},
    {F(RGB888), F(YVYU), mcvColorRGB888toYVYUu8, nullptr, -1},
    {F(RGB888), F(UYVY), mcvColorRGB888toUYVYu8, nullptr, -1},
    {F(RGB888), F(VYUY), mcvColorRGB888toVYUYu8, nullptr, -1},
    {F(RGB888), F(I420), mcvColorRGB888toI420u8, nullptr, 20},
    {F(RGB888), F(I422H), mcvColorRGB888toI422Hu8, nullptr, -1},
    {F(RGB888), F(YV24), mcvColorRGB888toYV24u8, nullptr, -1},
    {F(RGB888), F(NV12), mcvColorRGB888toNV12u8, nullptr, -1},
    {F(RGB888), F(NV21), mcvColorRGB888toNV21u8, nullptr, -1},
    {F(BGRA8888), F(I420), mcvColorBGRA8888toI420u8, nullptr, 19},
    {F(BGRA8888), F(NV12), mcvColorBGRA8888toNV12u8, nullptr, 18},
    {F(BGRA8888), F(NV21), mcvColorBGRA8888toNV21u8, nullptr, 17},
    {F(BGRA8888), F(LPI422H), mcvColorBGRA8888toLPI422Hu8, nullptr, 38},
    {F(RGBA8888), F(BGR888), mcvColorRGBA8888toBGR888u8, nullptr, -1},
    {F(RGBA8888), F(YUYV), mcvColorRGBA8888toYUYVu8, nullptr, -1},
    {F(RGBA8888), F(I420), mcvColorRGBA8888toI420u8, nullptr, 16},
    {F(RGBA8888), F(NV12), mcvColorRGBA8888toNV12u8, nullptr, 15},
    {F(RGBA8888), F(NV21), mcvColorRGBA8888toNV21u8, nullptr, 14},
    {F(RGBA8888), F(LPI422H), mcvColorRGBA8888toLPI422Hu8, nullptr, 40},
    {F(YUV), F(NV21), mcvColorYUVtoNV21u8, nullptr, -1},
    {F(YUYV), F(BGR888), mcvColorYUYVtoBGR888u8, nullptr, 42},
    {F(YUYV), F(RGB888), mcvColorYUYVtoRGB888u8, nullptr, -1},
    {F(YUYV), F(RGBA8888), nullptr, mcvColorYUYVtoRGBA8888u8, -1},
    {F(YUYV), F(I420), mcvColorYUYVtoI420u8_2, nullptr, -1},
    {F(YUYV), F(NV12), mcvColorYUYVtoNV12u8_v2, nullptr, -1},
    {F(YUYV), F(NV21), mcvColorYUYVtoNV21u8_v2, nullptr, -1},
    {F(I420), F(BGR888), mcvColorI420toBGR888u8, nullptr, 13},
    {F(I420), F(RGB888), mcvColorI420toRGB888u8, nullptr, 9},
    {F(I420), F(BGRA8888), nullptr, mcvColorI420toBGRA8888u8, 12},
    {F(I420), F(RGBA8888), nullptr, mcvColorI420toRGBA8888u8, 8},
    {F(I420), F(YUYV), mcvColorI420toYUYVu8, nullptr, 11},
    {F(I420), F(NV21), mcvColorI420toNV21u8, nullptr, 10},
    {F(I422V), F(YUYV), mcvColorI422VtoYUYVu8, nullptr, 31},
    {F(I422V), F(I420), mcvColorI422VtoI420u8, nullptr, 28},
    {F(I422V), F(NV12), mcvColorI422VtoNV12u8, nullptr, 30},
    {F(I422V), F(NV21), mcvColorI422VtoNV21u8, nullptr, 29},
    {F(I422V), F(LPI422H), mcvColorI422VtoLPI422Hu8, nullptr, 32},
    {F(I422H), F(YUYV), mcvColorI422HtoYUYVu8, nullptr, 26},
    {F(I422H), F(I420), mcvColorI422HtoI420u8, nullptr, 23},
    {F(I422H), F(NV12), mcvColorI422HtoNV12u8, nullptr, 25},
    {F(I422H), F(NV21), mcvColorI422HtoNV21u8, nullptr, 24},
    {F(I422H), F(LPI422H), mcvColorI422HtoLPI422Hu8, nullptr, 27},
    {F(I444), F(YUYV), mcvColorI444toYUYVu8, nullptr, 36},
    {F(I444), F(I420), mcvColorI444toI420u8, nullptr, 33},
    {F(I444), F(NV12), mcvColorI444toNV12u8, nullptr, 35},
    {F(I444), F(NV21), mcvColorI444toNV21u8, nullptr, 34},
    {F(I444), F(LPI422H), mcvColorI444toLPI422Hu8, nullptr, 37},
    {F(YV12), F(BGR888), mcvColorYV12toBGR888u8, nullptr, -1},
    {F(YV12), F(RGB888), mcvColorYV12toRGB888u8, nullptr, -1},
    {F(YV12), F(NV21), mcvColorYV12toNV21u8_2, nullptr, -1},
    {F(NV12), F(BGRA8888), nullptr, mcvColorNV12toBGRA8888u8, 7},
    {F(NV12), F(RGBA8888), nullptr, mcvColorNV12toRGBA8888u8, 6},
    {F(NV12), F(YUYV), mcvColorNV12toYUYVu8, nullptr, -1},
    {F(NV12), F(I420), mcvColorNV12toI420u8, nullptr, 5},
    {F(NV12), F(NV21), mcvColorNV12toNV21u8, nullptr, -1},
    {F(NV21), F(BGR888), mcvColorNV21toBGR888u8, nullptr, 2},
    {F(NV21), F(RGB888), mcvColorNV21toRGB888u8, nullptr, 1},
    {F(NV21), F(BGRA8888), nullptr, mcvColorNV21toBGRA8888u8, 4},
    {F(NV21), F(RGBA8888), nullptr, mcvColorNV21toRGBA8888u8, 0},
    {F(NV21), F(YUV), mcvColorNV21toYUVu8, nullptr, -1},
    {F(NV21), F(YUYV), mcvColorNV21toYUYVu8, nullptr, -1},
    {F(NV21), F(I420), mcvColorNV21toI420u8, nullptr, 3},
    {F(LPI422H), F(BGRA8888), nullptr, mcvColorLPI422HtoBGRA8888u8, 39},
    {F(LPI422H), F(RGBA8888), nullptr, mcvColorLPI422HtoRGBA8888u8, 41},
};

#undef F

// The count is computed here, where the array bound is known; the header declares the array
// without a size, so sizeof cannot be taken there.
const int kFormatPairCount = static_cast<int>(sizeof(kFormatPairs) / sizeof(kFormatPairs[0]));

// Linear scan over every row comparing both codes; null tells the caller the pair is not converted
// at all.
const FormatPair* FindFormatPair(uint32_t src_format, uint32_t dst_format) {
    for (const FormatPair& p : kFormatPairs) {
        // The pointer refers into the static table and stays valid for the life of the program.
        if (p.src_format == src_format && p.dst_format == dst_format) return &p;
    }
    return nullptr;
}

// Any negative band gives null. Without the band >= 0 test, FindBand(-1) would return the first
// row without a band, BGR888 to BGR565.
const FormatPair* FindBand(int band) {
    for (const FormatPair& p : kFormatPairs) {
        if (band >= 0 && p.band == band) return &p;
    }
    // Reached for a negative band and for any band above 43.
    return nullptr;
}

}  // namespace mcv
