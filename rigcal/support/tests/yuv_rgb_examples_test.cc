// Worked examples of the YUV to RGB and RGB to RGB converters.
#include <gtest/gtest.h>

#include "compare.h"
#include "image_buffer.h"
#include "mcv_color.h"

namespace {

using mcv_test::TestImage;

// Expected bytes for one Y, U, V, under the standard and the rounded transform.
struct YuvCase {
    uint8_t y, u, v;
    uint8_t r, g, b;     // standard transform
    uint8_t rr, rg, rb;  // rounded transform
};

// A 2 x 2 NV21 image of one colour through the standard (RGB888) and the
// rounded (BGR888) converters.
TEST(YuvToRgb, ColourValues) {
    // The second case separates the transforms: red is 178 under the standard one and 179 under
    // the rounded one.
    const YuvCase cases[] = {
        {128, 128, 128, 128, 128, 128, 128, 128, 128},
        {0, 255, 255, 178, 0, 226, 179, 0, 226},
        {255, 0, 0, 75, 255, 27, 75, 255, 27},
    };
    for (const YuvCase& c : cases) {
        // Four luma bytes followed by one chroma pair, with V stored before U.
        uint8_t nv21[6] = {c.y, c.y, c.y, c.y, c.v, c.u};
        uint8_t rgb[12], bgr[12];
        McvImage src{0x802, 2, 2, {nv21, nv21 + 4}, {2, 2}};
        McvImage to_rgb{0x204, 2, 2, {rgb}, {6}}, to_bgr{0x201, 2, 2, {bgr}, {6}};
        ASSERT_EQ(mcvColorNV21toRGB888u8(&src, &to_rgb), 0);
        ASSERT_EQ(mcvColorNV21toBGR888u8(&src, &to_bgr), 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(rgb[3 * i], c.r);
            EXPECT_EQ(rgb[3 * i + 1], c.g);
            EXPECT_EQ(rgb[3 * i + 2], c.b);
            // The rounded converter writes B, G, R, so byte 0 holds the expected blue.
            EXPECT_EQ(bgr[3 * i], c.rb);
            EXPECT_EQ(bgr[3 * i + 1], c.rg);
            EXPECT_EQ(bgr[3 * i + 2], c.rr);
        }
    }
}

// A 3 x 3 NV21 source fills only its one whole 2 x 2 block of RGBA pixels, and column 2 and row 2
// keep their fill. A YV12 source writes all nine pixels.
TEST(YuvToRgb, OddNv21WritesWholeBlocksOnlyAndYv12EveryPixel) {
    TestImage nv21(0x802, 3, 3, 0, 1), rgba(0x305, 3, 3, 0, 2);
    const TestImage before = rgba;
    ASSERT_EQ(mcvColorNV21toRGBA8888u8(nv21.desc(), rgba.desc(), 0x15A), 0);
    const McvImage* d = rgba.desc();
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            const uint8_t* now = d->plane[0] + y * d->pitch[0] + 4 * x;
            const uint8_t* was = before.desc()->plane[0] + y * d->pitch[0] + 4 * x;
            if (x < 2 && y < 2) {
                EXPECT_EQ(now[3], 0x5A) << "alpha 0x15A keeps its low byte";
            } else {
                EXPECT_EQ(0, memcmp(now, was, 4))
                    << "pixel " << x << "," << y << " is outside every block";
            }
        }
    }
    // YV12: all 9 pixels; column 2 and row 2 use chroma column / row 1.
    TestImage yv12(0x605, 3, 3, 0, 3), rgb(0x204, 3, 3, 0, 4);
    ASSERT_EQ(mcvColorYV12toRGB888u8(yv12.desc(), rgb.desc()), 0);
    const McvImage* s = yv12.desc();
    // The luma of pixel (2,2) and chroma entry (1,1) feed the red of output pixel 2, found at byte
    // 6 of row 2.
    const int luma = s->plane[0][2 * s->pitch[0] + 2];
    const int v = s->plane[1][1 * s->pitch[1] + 1] - 128;  // YV12: V in plane 1
    auto clamp = [](int x) { return x < 0 ? 0 : x > 255 ? 255 : x; };
    // Red is luma + (45 * v) >> 5, clamped. For example, v = 100 adds 4500 >> 5 = 140, so luma 120
    // gives 260, which clamps to 255.
    EXPECT_EQ(rgb.desc()->plane[0][2 * rgb.desc()->pitch[0] + 6], clamp(luma + ((45 * v) >> 5)));
}

TEST(RgbToRgb, PackedWordsAndSmallSizes) {
    // Every pixel is R 255, G 128, B 1.
    uint8_t px[12] = {255, 128, 1, 255, 128, 1, 255, 128, 1, 255, 128, 1};
    uint8_t out[8];
    McvImage src{0x204, 2, 2, {px}, {6}};
    McvImage rgb565{0x105, 2, 2, {out}, {4}}, bgr565{0x101, 2, 2, {out}, {4}};
    // 255 >> 3 = 31, 128 >> 2 = 32 and 1 >> 3 = 0, so the RGB565 word is 0xFC00, stored low byte
    // first as 0x00, 0xFC. BGR565 swaps the 5-bit fields, giving 0x041F, stored as 0x1F, 0x04.
    ASSERT_EQ(mcvColorRGB888toRGB565u8(&src, &rgb565), 0);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0xFC);
    ASSERT_EQ(mcvColorRGB888toBGR565u8(&src, &bgr565), 0);
    EXPECT_EQ(out[0], 0x1F);
    EXPECT_EQ(out[1], 0x04);

    McvImage one{0x204, 1, 1, {px}, {3}};
    uint8_t argb[4];
    McvImage to_argb{0x304, 1, 1, {argb}, {4}};
    // A single pixel is accepted here; the expected bytes are 255 first, then R, G, B.
    ASSERT_EQ(mcvColorRGB888toARGB8888u8(&one, &to_argb), 0);
    EXPECT_EQ(argb[0], 255);
    EXPECT_EQ(argb[1], 255);
    EXPECT_EQ(argb[2], 128);
    EXPECT_EQ(argb[3], 1);
    McvImage one565{0x105, 1, 1, {out}, {2}};
    // The same 1 x 1 source is refused by the RGB565 converter.
    EXPECT_EQ(mcvColorRGB888toRGB565u8(&one, &one565), -2);
}

TEST(RgbToRgb, SwapIgnoresFormatCodes) {
    uint8_t bgr[6] = {1, 2, 3, 4, 5, 6}, out[6];
    McvImage src{0x1234, 2, 1, {bgr}, {6}}, dst{0x5678, 2, 1, {out}, {6}};
    // Format codes are not checked; bytes 0 and 2 of each 3-byte pixel are swapped.
    ASSERT_EQ(mcvColorRGB888toBGR888u8_2(&src, &dst), 0);
    const uint8_t expected[6] = {3, 2, 1, 6, 5, 4};
    EXPECT_EQ(0, memcmp(out, expected, 6));
    dst.width = 0;
    // A zero-width destination returns -2, and a null source returns -1.
    EXPECT_EQ(mcvColorRGB888toBGR888u8_2(&src, &dst), -2);
    EXPECT_EQ(mcvColorRGB888toBGR888u8_2(nullptr, &dst), -1);
}

}  // namespace
