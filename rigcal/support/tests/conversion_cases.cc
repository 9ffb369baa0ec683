/*
 * Builds the table of conversion test cases. Each entry pairs one library converter with its
 * source and destination pixel formats, two small integers, a Call adapter and a reference lambda
 * that produces the expected destination image. The references come in four groups: RGB to YUV
 * with a chroma constant set, YUV to RGB with a rounding flag, a pixel predicate and the alpha,
 * YUV repacking with a predicate and a coordinate mapping, and RGB to RGB pixel copies through
 * ReadRgb and WriteRgb. Some entries get flags through c.back() right after their push. The table
 * is built once on first use, and CaseForPair searches it in build order.
 */
#include "conversion_cases.h"

#include "mcv_color.h"
#include "reference.h"

namespace mcv_test {

namespace {

// F pastes its argument onto MCV_PIXEL_FORMAT_, so F(NV21) names MCV_PIXEL_FORMAT_NV21. It is
// undefined after Build, so it stays local to the table.
#define F(name) MCV_PIXEL_FORMAT_##name

using Call = std::function<int(const McvImage*, McvImage*, int)>;
// Plain fits a two-argument converter to the common Call signature by accepting the alpha and
// dropping it, so converters wrapped this way never see the alpha the test passes.
Call Plain(int (*fn)(const McvImage*, McvImage*)) {
    return [fn](const McvImage* s, McvImage* d, int) { return fn(s, d); };
}
// WithAlpha forwards the alpha as the converter's third argument. Every case built with it also
// sets takes_alpha right after being pushed.
Call WithAlpha(int (*fn)(const McvImage*, McvImage*, int)) {
    return [fn](const McvImage* s, McvImage* d, int a) { return fn(s, d, a); };
}
// SameBlock leaves both coordinates unchanged. It is the mapping that every repack case passes to
// RepackImage except the I444 to YUYV one.
void SameBlock(int*, int*) {}
// EvenRow clears the low bit of the second coordinate and leaves the first alone, so rows 4 and 5
// both become 4.
void EvenRow(int*, int* y) {
    *y &= ~1;
}

// Cases are returned in push order, which is also the order CaseForPair searches them. Each brace
// list starts with the converter's name and its source and destination formats.
std::vector<ConversionCase> Build() {
    std::vector<ConversionCase> c;
    // In RGB to YUV cases the reference gets only the two images and a chroma constant set. Every
    // case before the LPI422H ones uses kStandard.
    c.push_back({"mcvColorRGB888toNV21u8", F(RGB888), F(NV21), 2, 2, Plain(mcvColorRGB888toNV21u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    // For BGR888 sources the row kernels read red from byte 2 (see ChannelsOf), but the reference
    // call is the same as for RGB888.
    c.push_back({"mcvColorBGR888toNV21u8", F(BGR888), F(NV21), 2, 2, Plain(mcvColorBGR888toNV21u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    // The row kernels never read the alpha byte of four-byte sources, so these cases share the
    // reference of the three-byte ones.
    c.push_back({"mcvColorRGBA8888toNV21u8", F(RGBA8888), F(NV21), 2, 2,
                 Plain(mcvColorRGBA8888toNV21u8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorBGRA8888toNV21u8", F(BGRA8888), F(NV21), 2, 2,
                 Plain(mcvColorBGRA8888toNV21u8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    // The four NV12 cases repeat the NV21 ones with only the destination format changed.
    c.push_back({"mcvColorRGB888toNV12u8", F(RGB888), F(NV12), 2, 2, Plain(mcvColorRGB888toNV12u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorBGR888toNV12u8", F(BGR888), F(NV12), 2, 2, Plain(mcvColorBGR888toNV12u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorRGBA8888toNV12u8", F(RGBA8888), F(NV12), 2, 2,
                 Plain(mcvColorRGBA8888toNV12u8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorBGRA8888toNV12u8", F(BGRA8888), F(NV12), 2, 2,
                 Plain(mcvColorBGRA8888toNV12u8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    // I420 is a planar destination but gets the same integers, 2 and 2, as the semi-planar ones.
    c.push_back({"mcvColorRGB888toI420u8", F(RGB888), F(I420), 2, 2, Plain(mcvColorRGB888toI420u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorBGR888toI420u8", F(BGR888), F(I420), 2, 2, Plain(mcvColorBGR888toI420u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorRGBA8888toI420u8", F(RGBA8888), F(I420), 2, 2,
                 Plain(mcvColorRGBA8888toI420u8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorBGRA8888toI420u8", F(BGRA8888), F(I420), 2, 2,
                 Plain(mcvColorBGRA8888toI420u8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    // I422H destinations are listed only for the two three-byte layouts. They take 2 and 1, the
    // pair the packed 4:2:2 destinations below also use.
    c.push_back({"mcvColorRGB888toI422Hu8", F(RGB888), F(I422H), 2, 1,
                 Plain(mcvColorRGB888toI422Hu8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorBGR888toI422Hu8", F(BGR888), F(I422H), 2, 1,
                 Plain(mcvColorBGR888toI422Hu8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    // YV24 is the only RGB to YUV destination whose integers are 1 and 1.
    c.push_back({"mcvColorRGB888toYV24u8", F(RGB888), F(YV24), 1, 1, Plain(mcvColorRGB888toYV24u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    // YUYV is built from three layouts, including RGBA8888. YVYU, UYVY and VYUY are built from
    // RGB888 and BGR888 only.
    c.push_back({"mcvColorRGB888toYUYVu8", F(RGB888), F(YUYV), 2, 1, Plain(mcvColorRGB888toYUYVu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorBGR888toYUYVu8", F(BGR888), F(YUYV), 2, 1, Plain(mcvColorBGR888toYUYVu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorRGBA8888toYUYVu8", F(RGBA8888), F(YUYV), 2, 1,
                 Plain(mcvColorRGBA8888toYUYVu8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorRGB888toYVYUu8", F(RGB888), F(YVYU), 2, 1, Plain(mcvColorRGB888toYVYUu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorBGR888toYVYUu8", F(BGR888), F(YVYU), 2, 1, Plain(mcvColorBGR888toYVYUu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    // UYVY and VYUY place each chroma byte before its luma byte, which the row kernels select with
    // chroma_first.
    c.push_back({"mcvColorRGB888toUYVYu8", F(RGB888), F(UYVY), 2, 1, Plain(mcvColorRGB888toUYVYu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorBGR888toUYVYu8", F(BGR888), F(UYVY), 2, 1, Plain(mcvColorBGR888toUYVYu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorRGB888toVYUYu8", F(RGB888), F(VYUY), 2, 1, Plain(mcvColorRGB888toVYUYu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    c.push_back({"mcvColorBGR888toVYUYu8", F(BGR888), F(VYUY), 2, 1, Plain(mcvColorBGR888toVYUYu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kStandard);
                 }});
    // The two LPI422H cases are the only RGB to YUV ones without kStandard. The RGBA source uses
    // kLpiOfRgba and the BGRA source uses kLpiOfBgra, so the expected chroma follows the source
    // byte order as well as the colors.
    c.push_back({"mcvColorRGBA8888toLPI422Hu8", F(RGBA8888), F(LPI422H), 2, 2,
                 Plain(mcvColorRGBA8888toLPI422Hu8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kLpiOfRgba);
                 }});
    // c.back() is the entry just pushed, so each flag line must come right after its own push_back
    // and before the next one.
    c.back().dst_packed_rows = true;
    c.push_back({"mcvColorBGRA8888toLPI422Hu8", F(BGRA8888), F(LPI422H), 2, 2,
                 Plain(mcvColorBGRA8888toLPI422Hu8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RgbToYuvImage(s, d, ref::ChromaConsts::kLpiOfBgra);
                 }});
    c.back().dst_packed_rows = true;
    // Unlike the RGBA case above, the BGRA one also sets src_packed_rows.
    c.back().src_packed_rows = true;
    // In YUV to RGB cases the reference takes the rounding flag, a pixel predicate and the alpha
    // the test passed in. NV21, NV12 and I420 sources use WholeBlocks, sized from the destination.
    c.push_back({"mcvColorNV21toRGBA8888u8", F(NV21), F(RGBA8888), 2, 2,
                 WithAlpha(mcvColorNV21toRGBA8888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholeBlocks(d.width, d.height), a);
                 }});
    c.back().takes_alpha = true;
    c.push_back({"mcvColorNV21toBGRA8888u8", F(NV21), F(BGRA8888), 2, 2,
                 WithAlpha(mcvColorNV21toBGRA8888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholeBlocks(d.width, d.height), a);
                 }});
    c.back().takes_alpha = true;
    // Three-byte destinations use Plain, so the converter never receives the alpha even though the
    // lambda still forwards a to the reference.
    c.push_back({"mcvColorNV21toRGB888u8", F(NV21), F(RGB888), 2, 2, Plain(mcvColorNV21toRGB888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholeBlocks(d.width, d.height), a);
                 }});
    // This is the only case that passes true to YuvToRgbImage, matching the rounded flag the row
    // kernels keep for NV21 to BGR888.
    c.push_back({"mcvColorNV21toBGR888u8", F(NV21), F(BGR888), 2, 2, Plain(mcvColorNV21toBGR888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, true, ref::WholeBlocks(d.width, d.height), a);
                 }});
    // NV12 sources are listed with the two four-byte destinations only.
    c.push_back({"mcvColorNV12toRGBA8888u8", F(NV12), F(RGBA8888), 2, 2,
                 WithAlpha(mcvColorNV12toRGBA8888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholeBlocks(d.width, d.height), a);
                 }});
    c.back().takes_alpha = true;
    c.push_back({"mcvColorNV12toBGRA8888u8", F(NV12), F(BGRA8888), 2, 2,
                 WithAlpha(mcvColorNV12toBGRA8888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholeBlocks(d.width, d.height), a);
                 }});
    c.back().takes_alpha = true;
    c.push_back({"mcvColorI420toRGB888u8", F(I420), F(RGB888), 2, 2, Plain(mcvColorI420toRGB888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholeBlocks(d.width, d.height), a);
                 }});
    c.push_back({"mcvColorI420toBGR888u8", F(I420), F(BGR888), 2, 2, Plain(mcvColorI420toBGR888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholeBlocks(d.width, d.height), a);
                 }});
    c.push_back({"mcvColorI420toRGBA8888u8", F(I420), F(RGBA8888), 2, 2,
                 WithAlpha(mcvColorI420toRGBA8888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholeBlocks(d.width, d.height), a);
                 }});
    c.back().takes_alpha = true;
    c.push_back({"mcvColorI420toBGRA8888u8", F(I420), F(BGRA8888), 2, 2,
                 WithAlpha(mcvColorI420toBGRA8888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholeBlocks(d.width, d.height), a);
                 }});
    c.back().takes_alpha = true;
    // YV12 and YUYV sources use Every where NV21, NV12 and I420 use WholeBlocks.
    c.push_back({"mcvColorYV12toRGB888u8", F(YV12), F(RGB888), 2, 2, Plain(mcvColorYV12toRGB888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::Every(), a);
                 }});
    c.push_back({"mcvColorYV12toBGR888u8", F(YV12), F(BGR888), 2, 2, Plain(mcvColorYV12toBGR888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::Every(), a);
                 }});
    c.push_back({"mcvColorYUYVtoRGB888u8", F(YUYV), F(RGB888), 2, 1, Plain(mcvColorYUYVtoRGB888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::Every(), a);
                 }});
    c.push_back({"mcvColorYUYVtoBGR888u8", F(YUYV), F(BGR888), 2, 1, Plain(mcvColorYUYVtoBGR888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::Every(), a);
                 }});
    // This is the only YUYV case with a four-byte destination, so it is the only YUYV case built
    // with WithAlpha.
    c.push_back({"mcvColorYUYVtoRGBA8888u8", F(YUYV), F(RGBA8888), 2, 1,
                 WithAlpha(mcvColorYUYVtoRGBA8888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::Every(), a);
                 }});
    c.back().takes_alpha = true;
    // LPI422H sources use WholePairsAllRows, which is built from the destination width alone. Both
    // LPI422H cases set src_packed_rows.
    c.push_back({"mcvColorLPI422HtoRGBA8888u8", F(LPI422H), F(RGBA8888), 2, 2,
                 WithAlpha(mcvColorLPI422HtoRGBA8888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholePairsAllRows(d.width), a);
                 }});
    c.back().takes_alpha = true;
    c.back().src_packed_rows = true;
    c.push_back({"mcvColorLPI422HtoBGRA8888u8", F(LPI422H), F(BGRA8888), 2, 2,
                 WithAlpha(mcvColorLPI422HtoBGRA8888u8),
                 [](const McvImage& s, const McvImage& d, int a) {
                     ref::YuvToRgbImage(s, d, false, ref::WholePairsAllRows(d.width), a);
                 }});
    c.back().takes_alpha = true;
    c.back().src_packed_rows = true;
    // Only the BGRA variant also sets dst_packed_rows.
    c.back().dst_packed_rows = true;
    // This is a second NV21 to RGBA8888 case for a separately named converter. CaseForPair skips
    // it by name.
    c.push_back({"mcvColorNV21ToRGBA8888u8_ARMv7a", F(NV21), F(RGBA8888), 2, 2,
                 WithAlpha(mcvColorNV21ToRGBA8888u8_ARMv7a),
                 [](const McvImage& s, const McvImage& d, int a) {
                     auto blocks = ref::WholeBlocks(d.width, d.height);
                     // first is the start of the last partial group of 16 columns. Width 37 gives
                     // 32, width 15 gives 0, and width 32 gives 32, which no column reaches.
                     const int first = 16 * (d.width / 16);
                     // A pixel passes the combined predicate only if its column is at least first
                     // and WholeBlocks also accepts it.
                     ref::YuvToRgbImage(
                         s, d, false, [=](int x, int y) { return x >= first && blocks(x, y); }, a);
                 }});
    c.back().takes_alpha = true;
    // In RGB to RGB cases the reference visits every pixel of d with no predicate, reading its
    // color from s and writing it with alpha 255.
    c.push_back({"mcvColorRGB888toBGR565u8", F(RGB888), F(BGR565), 2, 2,
                 Plain(mcvColorRGB888toBGR565u8), [](const McvImage& s, const McvImage& d, int) {
                     for (int y = 0; y < d.height; ++y)
                         for (int x = 0; x < d.width; ++x)
                             ref::WriteRgb(d, x, y, ref::ReadRgb(s, x, y), 255);
                 }});
    // Both 565 orders are listed from both three-byte layouts. In the row kernels, kTo565RHigh or
    // kTo565BHigh decides whether red or blue takes the top five bits.
    c.push_back({"mcvColorRGB888toRGB565u8", F(RGB888), F(RGB565), 2, 2,
                 Plain(mcvColorRGB888toRGB565u8), [](const McvImage& s, const McvImage& d, int) {
                     for (int y = 0; y < d.height; ++y)
                         for (int x = 0; x < d.width; ++x)
                             ref::WriteRgb(d, x, y, ref::ReadRgb(s, x, y), 255);
                 }});
    c.push_back({"mcvColorBGR888toBGR565u8", F(BGR888), F(BGR565), 2, 2,
                 Plain(mcvColorBGR888toBGR565u8), [](const McvImage& s, const McvImage& d, int) {
                     for (int y = 0; y < d.height; ++y)
                         for (int x = 0; x < d.width; ++x)
                             ref::WriteRgb(d, x, y, ref::ReadRgb(s, x, y), 255);
                 }});
    c.push_back({"mcvColorBGR888toRGB565u8", F(BGR888), F(RGB565), 2, 2,
                 Plain(mcvColorBGR888toRGB565u8), [](const McvImage& s, const McvImage& d, int) {
                     for (int y = 0; y < d.height; ++y)
                         for (int x = 0; x < d.width; ++x)
                             ref::WriteRgb(d, x, y, ref::ReadRgb(s, x, y), 255);
                 }});
    // The ARGB8888 cases take 1 and 1. In the row kernels kToArgb writes the 255 alpha byte first.
    c.push_back({"mcvColorRGB888toARGB8888u8", F(RGB888), F(ARGB8888), 1, 1,
                 Plain(mcvColorRGB888toARGB8888u8), [](const McvImage& s, const McvImage& d, int) {
                     for (int y = 0; y < d.height; ++y)
                         for (int x = 0; x < d.width; ++x)
                             ref::WriteRgb(d, x, y, ref::ReadRgb(s, x, y), 255);
                 }});
    c.push_back({"mcvColorBGR888toARGB8888u8", F(BGR888), F(ARGB8888), 1, 1,
                 Plain(mcvColorBGR888toARGB8888u8), [](const McvImage& s, const McvImage& d, int) {
                     for (int y = 0; y < d.height; ++y)
                         for (int x = 0; x < d.width; ++x)
                             ref::WriteRgb(d, x, y, ref::ReadRgb(s, x, y), 255);
                 }});
    // The source's alpha byte has no place in the three-byte BGR888 destination.
    c.push_back({"mcvColorRGBA8888toBGR888u8", F(RGBA8888), F(BGR888), 1, 1,
                 Plain(mcvColorRGBA8888toBGR888u8), [](const McvImage& s, const McvImage& d, int) {
                     for (int y = 0; y < d.height; ++y)
                         for (int x = 0; x < d.width; ++x)
                             ref::WriteRgb(d, x, y, ref::ReadRgb(s, x, y), 255);
                 }});
    // This is the only RGB to RGB case that passes 0 instead of 255 as the alpha to WriteRgb.
    c.push_back({"mcvColorRGB888toBGR888u8_2", F(RGB888), F(BGR888), 1, 1,
                 Plain(mcvColorRGB888toBGR888u8_2), [](const McvImage& s, const McvImage& d, int) {
                     for (int y = 0; y < d.height; ++y)
                         for (int x = 0; x < d.width; ++x)
                             ref::WriteRgb(d, x, y, ref::ReadRgb(s, x, y), 0);
                 }});
    // In repack cases the reference takes a pixel predicate and a coordinate mapping. Repacks
    // among YUV, NV21, NV12, YUYV and YV12 use Every.
    c.push_back({"mcvColorYUVtoNV21u8", F(YUV), F(NV21), 2, 2, Plain(mcvColorYUVtoNV21u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::Every(), SameBlock);
                 }});
    c.push_back({"mcvColorNV21toYUVu8", F(NV21), F(YUV), 2, 2, Plain(mcvColorNV21toYUVu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::Every(), SameBlock);
                 }});
    c.push_back({"mcvColorNV12toYUYVu8", F(NV12), F(YUYV), 2, 2, Plain(mcvColorNV12toYUYVu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::Every(), SameBlock);
                 }});
    c.push_back({"mcvColorNV21toYUYVu8", F(NV21), F(YUYV), 2, 2, Plain(mcvColorNV21toYUYVu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::Every(), SameBlock);
                 }});
    // Names with _v2 or _2 suffixes are matched like any other. CaseForPair filters only the
    // ARMv7a name.
    c.push_back({"mcvColorYUYVtoNV21u8_v2", F(YUYV), F(NV21), 2, 2, Plain(mcvColorYUYVtoNV21u8_v2),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::Every(), SameBlock);
                 }});
    c.push_back({"mcvColorYUYVtoI420u8_2", F(YUYV), F(I420), 2, 2, Plain(mcvColorYUYVtoI420u8_2),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::Every(), SameBlock);
                 }});
    // Repacks with an I420 source, or between the two semi-planar formats, use WholeBlocks. YV12
    // to NV21 further down uses Every.
    c.push_back({"mcvColorI420toYUYVu8", F(I420), F(YUYV), 2, 2, Plain(mcvColorI420toYUYVu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorI420toNV21u8", F(I420), F(NV21), 2, 2, Plain(mcvColorI420toNV21u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorNV21toI420u8", F(NV21), F(I420), 2, 2, Plain(mcvColorNV21toI420u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorNV12toI420u8", F(NV12), F(I420), 2, 2, Plain(mcvColorNV12toI420u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorNV12toNV21u8", F(NV12), F(NV21), 2, 2, Plain(mcvColorNV12toNV21u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorYV12toNV21u8_2", F(YV12), F(NV21), 2, 2, Plain(mcvColorYV12toNV21u8_2),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::Every(), SameBlock);
                 }});
    // I422H sources use WholePairsAllRows, as LPI422H sources do in the YUV to RGB cases.
    c.push_back({"mcvColorI422HtoI420u8", F(I422H), F(I420), 2, 2, Plain(mcvColorI422HtoI420u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholePairsAllRows(d.width), SameBlock);
                 }});
    c.push_back({"mcvColorI422HtoNV21u8", F(I422H), F(NV21), 2, 2, Plain(mcvColorI422HtoNV21u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholePairsAllRows(d.width), SameBlock);
                 }});
    c.push_back({"mcvColorI422HtoNV12u8", F(I422H), F(NV12), 2, 2, Plain(mcvColorI422HtoNV12u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholePairsAllRows(d.width), SameBlock);
                 }});
    c.push_back({"mcvColorI422HtoYUYVu8", F(I422H), F(YUYV), 2, 2, Plain(mcvColorI422HtoYUYVu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholePairsAllRows(d.width), SameBlock);
                 }});
    // Every LPI422H destination, whether from I422H, I422V or I444, sets dst_packed_rows.
    c.push_back({"mcvColorI422HtoLPI422Hu8", F(I422H), F(LPI422H), 2, 2,
                 Plain(mcvColorI422HtoLPI422Hu8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholePairsAllRows(d.width), SameBlock);
                 }});
    c.back().dst_packed_rows = true;
    // I422V sources use WholeBlocks, as I420 sources do.
    c.push_back({"mcvColorI422VtoNV21u8", F(I422V), F(NV21), 2, 2, Plain(mcvColorI422VtoNV21u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorI422VtoNV12u8", F(I422V), F(NV12), 2, 2, Plain(mcvColorI422VtoNV12u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorI422VtoI420u8", F(I422V), F(I420), 2, 2, Plain(mcvColorI422VtoI420u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorI422VtoYUYVu8", F(I422V), F(YUYV), 2, 2, Plain(mcvColorI422VtoYUYVu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorI422VtoLPI422Hu8", F(I422V), F(LPI422H), 2, 2,
                 Plain(mcvColorI422VtoLPI422Hu8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.back().dst_packed_rows = true;
    // I444 sources use WholeBlocks for every destination except LPI422H.
    c.push_back({"mcvColorI444toI420u8", F(I444), F(I420), 2, 2, Plain(mcvColorI444toI420u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorI444toNV21u8", F(I444), F(NV21), 2, 2, Plain(mcvColorI444toNV21u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    c.push_back({"mcvColorI444toNV12u8", F(I444), F(NV12), 2, 2, Plain(mcvColorI444toNV12u8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), SameBlock);
                 }});
    // This is the only repack that maps coordinates through EvenRow instead of SameBlock.
    c.push_back({"mcvColorI444toYUYVu8", F(I444), F(YUYV), 2, 2, Plain(mcvColorI444toYUYVu8),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholeBlocks(d.width, d.height), EvenRow);
                 }});
    // I444 to LPI422H uses WholePairsAllRows in place of the WholeBlocks that the other I444 cases
    // use.
    c.push_back({"mcvColorI444toLPI422Hu8", F(I444), F(LPI422H), 2, 2,
                 Plain(mcvColorI444toLPI422Hu8), [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::WholePairsAllRows(d.width), SameBlock);
                 }});
    c.back().dst_packed_rows = true;
    // YUYV to NV12 uses Every, as YUYV to NV21 does.
    c.push_back({"mcvColorYUYVtoNV12u8_v2", F(YUYV), F(NV12), 2, 2, Plain(mcvColorYUYVtoNV12u8_v2),
                 [](const McvImage& s, const McvImage& d, int) {
                     ref::RepackImage(s, d, ref::Every(), SameBlock);
                 }});
    return c;
}

#undef F

}  // namespace

// The static local is initialized once, on the first call, even when first calls race. Nothing
// changes the vector afterwards, so pointers from CaseForPair stay valid for the rest of the
// program.
const std::vector<ConversionCase>& AllConversionCases() {
    static const std::vector<ConversionCase> cases = Build();
    return cases;
}

// Does a linear search in build order and returns the first case with both formats, or nullptr
// when no case matches. The name check keeps the ARMv7a case out; it shares its format pair with
// mcvColorNV21toRGBA8888u8.
const ConversionCase* CaseForPair(uint32_t src_format, uint32_t dst_format) {
    for (const auto& c : AllConversionCases()) {
        if (c.src_format == src_format && c.dst_format == dst_format &&
            c.name != "mcvColorNV21ToRGBA8888u8_ARMv7a") {
            // Points into the static vector, so the caller must not free it.
            return &c;
        }
    }
    return nullptr;
}

}  // namespace mcv_test
